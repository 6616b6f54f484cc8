import { create } from "zustand";
import { devtools } from "zustand/middleware";
import { checkForAppUpdate, downloadAppUpdate, installAppUpdate, restartApp, type AppUpdate } from "@/bridge/plugins";

export type UpdaterStatus = "idle" | "checking" | "downloading" | "ready" | "error";

export const INSTALL_FAILED = "Something went wrong while installing the update. Please try again.";

interface UpdaterFields {
  status: UpdaterStatus;
  /** The version being downloaded or ready. */
  version: string | null;
  error: string | null;
}

interface UpdaterState extends UpdaterFields {
  /** Checks, then downloads what it found; never fails. Ignored while a check or download runs. */
  checkForUpdate: () => Promise<void>;
  /** Installs the last update found, then restarts; a failure leaves status "error". Ignored while one runs. */
  install: () => Promise<void>;
  /** True while an installation runs; the status stays "ready" meanwhile. */
  isInstalling: () => boolean;
  /** Back from "error" to "ready", so the update can be tried again. */
  resetError: () => void;
}

/** A store of its own per call; the page uses `useUpdaterStore`. */
export function createUpdaterStore() {
  return create<UpdaterState>()(
    devtools(
      (set, get) => {
        // The update to install; kept out of the visible state, and kept after a failed install for the next try.
        let update: AppUpdate | null = null;
        // The back end refuses a second installation of the update while the first runs.
        let installing = false;
        return {
          status: "idle",
          version: null,
          error: null,
          checkForUpdate: async () => {
            const { status } = get();
            if (status === "checking" || status === "downloading") return;
            set({ status: "checking" }, false, "check/start");
            try {
              const found = await checkForAppUpdate();
              if (found === null) {
                set({ status: "idle" }, false, "check/none");
                return;
              }
              update = found;
              set({ status: "downloading", version: found.version }, false, "download/start");
              await downloadAppUpdate(found);
              set({ status: "ready" }, false, "download/complete");
            } catch {
              // Silent: the next page start checks again.
              set({ status: "idle" }, false, "check/error");
            }
          },
          install: async () => {
            if (update === null || installing) return;
            installing = true;
            try {
              // The back end lets the package go when an install ends; another try fetches it again.
              await downloadAppUpdate(update);
              await installAppUpdate(update);
              await restartApp();
            } catch {
              // The plugin's own text stays out of sight.
              set({ status: "error", error: INSTALL_FAILED }, false, "install/error");
            } finally {
              installing = false;
            }
          },
          isInstalling: () => installing,
          resetError: () => {
            if (get().status !== "error") return;
            set({ status: "ready", error: null }, false, "error/reset");
          },
        };
      },
      { name: "updater-store", enabled: import.meta.env.DEV },
    ),
  );
}

export const useUpdaterStore = createUpdaterStore();
