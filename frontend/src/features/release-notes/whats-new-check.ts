import { releaseNotesCommands } from "@/bridge/commands";
import { getAppVersion } from "@/bridge/plugins";
import { useReleaseNotesStore } from "@/stores/release-notes-store";

/**
 * Opens What's New when the back end says it is due, with the running version's notes or, when they cannot
 * be fetched, the unavailable text. A failure of the question or of the version query shows nothing.
 */
export async function runWhatsNewCheck(): Promise<void> {
  try {
    if (!(await releaseNotesCommands.checkWhatsNew())) return;
    const version = await getAppVersion();
    const store = useReleaseNotesStore.getState();
    await store.fetch(version);
    store.openDialog();
  } catch {
    // The bridge has logged a failed check; the version query fails only with a broken host.
  }
}
