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

export const useSettingsStore = create<SettingsState>()(
  devtools(
    (set) => ({
      ...INITIAL,
      fetch: async () => {
        set({ status: "loading" }, false, "fetch/start");
        try {
          const settings = await settingsCommands.apply();
          set({ alwaysOnTop: settings.alwaysOnTop, status: "loaded" }, false, "fetch/success");
        } catch {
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
        set(INITIAL, false, "reset");
      },
    }),
    { name: "settings-store", enabled: import.meta.env.DEV },
  ),
);
