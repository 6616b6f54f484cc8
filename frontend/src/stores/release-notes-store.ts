import { create } from "zustand";
import { devtools } from "zustand/middleware";
import { releaseNotesCommands } from "@/bridge/commands";
import type { ReleaseNotes } from "@/bridge/types";
import type { LoadStatus } from "./user-store";

interface ReleaseNotesFields {
  status: LoadStatus;
  /** The notes of the last successful fetch. */
  notes: ReleaseNotes | null;
  dialogOpen: boolean;
}

interface ReleaseNotesState extends ReleaseNotesFields {
  /** Ignored while a fetch runs; never fails: a failure leaves status "error" and the notes as they were. */
  fetch: (version: string) => Promise<void>;
  openDialog: () => void;
  /** Every close records the running version as seen, without waiting for the answer. */
  closeDialog: () => void;
}

export const useReleaseNotesStore = create<ReleaseNotesState>()(
  devtools(
    (set, get) => ({
      status: "idle",
      notes: null,
      dialogOpen: false,
      fetch: async (version) => {
        if (get().status === "loading") return;
        set({ status: "loading" }, false, "fetch/start");
        try {
          const notes = await releaseNotesCommands.get(version);
          set({ notes, status: "loaded" }, false, "fetch/success");
        } catch {
          // Logged by the bridge; the dialog shows its unavailable text.
          set({ status: "error" }, false, "fetch/error");
        }
      },
      openDialog: () => {
        set({ dialogOpen: true }, false, "dialog/open");
      },
      closeDialog: () => {
        set({ dialogOpen: false }, false, "dialog/close");
        // A failure is logged by the bridge; the dialog comes back at the next start.
        releaseNotesCommands.acknowledge().catch(() => undefined);
      },
    }),
    { name: "release-notes-store", enabled: import.meta.env.DEV },
  ),
);
