import { toast } from "sonner";
import { create } from "zustand";
import { devtools } from "zustand/middleware";
import { settingsCommands } from "@/bridge/commands";
import type { SettingsPatch } from "@/bridge/types";
import type { LoadStatus } from "./user-store";

interface SettingsFields {
  alwaysOnTop: boolean;
  status: LoadStatus;
}

interface SettingsState extends SettingsFields {
  /** Loads the stored settings and applies them to the windows. */
  fetch: () => Promise<void>;
  update: (patch: SettingsPatch) => Promise<void>;
  reset: () => void;
}

const INITIAL: SettingsFields = { alwaysOnTop: false, status: "idle" };

// Bumped by reset: settings that arrive after a sign-out belong to the earlier session.
let session = 0;

export const useSettingsStore = create<SettingsState>()(
  devtools(
    (set) => ({
      ...INITIAL,
      fetch: async () => {
        const started = session;
        set({ status: "loading" }, false, "fetch/start");
        try {
          const settings = await settingsCommands.apply();
          if (started !== session) return;
          set({ alwaysOnTop: settings.alwaysOnTop, status: "loaded" }, false, "fetch/success");
        } catch {
          if (started !== session) return;
          set({ status: "error" }, false, "fetch/error");
        }
      },
      update: async (patch) => {
        try {
          const settings = await settingsCommands.update(patch);
          set({ alwaysOnTop: settings.alwaysOnTop }, false, "update/success");
        } catch {
          toast.error("Could not update settings. Please try again.");
        }
      },
      reset: () => {
        session += 1;
        set(INITIAL, false, "reset");
      },
    }),
    { name: "settings-store", enabled: import.meta.env.DEV },
  ),
);
