import { create } from "zustand";
import { devtools } from "zustand/middleware";
import { accountCommands } from "@/bridge/commands";

export type LoadStatus = "idle" | "loading" | "loaded" | "error";

interface UserFields {
  name: string | null;
  email: string | null;
  /** The first character of the name, upper-cased. */
  initial: string | null;
  status: LoadStatus;
}

interface UserState extends UserFields {
  fetch: () => Promise<void>;
  reset: () => void;
}

const INITIAL: UserFields = { name: null, email: null, initial: null, status: "idle" };

export const useUserStore = create<UserState>()(
  devtools(
    (set) => ({
      ...INITIAL,
      fetch: async () => {
        set({ status: "loading" }, false, "fetch/start");
        try {
          const { name, email } = await accountCommands.getAccountMe();
          set({ name, email, initial: name.charAt(0).toUpperCase(), status: "loaded" }, false, "fetch/success");
        } catch {
          // Logged by the bridge; the menu shows an empty account.
          set({ status: "error" }, false, "fetch/error");
        }
      },
      reset: () => {
        set(INITIAL, false, "reset");
      },
    }),
    { name: "user-store", enabled: import.meta.env.DEV },
  ),
);
