import { askDialog, messageDialog } from "@/bridge/plugins";
import type { PdfInfo } from "@/bridge/types";
import { useUpdaterStore } from "@/stores/updater-store";

let checkStarted = false;

/** The page's one update check: later drawings of the main window's root start no other. */
export function checkForUpdateOnce(): void {
  if (checkStarted) return;
  checkStarted = true;
  void useUpdaterStore.getState().checkForUpdate();
}

/**
 * Installs the ready update and restarts; asks first when a PDF is loaded, since the restart drops it.
 * A failure is told in a message dialog, after which the update can be tried again. A click while an installation
 * runs does nothing.
 */
export async function installWithConfirmation(pdf: PdfInfo | null): Promise<void> {
  if (useUpdaterStore.getState().isInstalling()) return;
  if (pdf !== null) {
    const confirmed = await askDialog({
      title: "Install update?",
      message: "The app will restart to apply the update. Your current form selection will be lost.",
      okLabel: "Restart now",
      cancelLabel: "Cancel",
    }).catch(() => false); // a question that cannot be asked counts as declined: the PDF stays
    if (!confirmed) return;
  }
  await useUpdaterStore.getState().install();
  const { status, error } = useUpdaterStore.getState();
  if (status !== "error" || error === null) return;
  // A dialog that cannot be shown must not hide the update for the rest of the page's life.
  await messageDialog({ title: "Update failed", message: error }).catch(() => undefined);
  useUpdaterStore.getState().resetError();
}
