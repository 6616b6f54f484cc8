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

/** The first code point, upper-cased: a name may start outside the basic plane. */
function initialOf(name: string): string {
  const first = name.codePointAt(0);
  return first === undefined ? "" : String.fromCodePoint(first).toUpperCase();
}

// Bumped by reset: an account answer that arrives after a sign-out belongs to the earlier session.
let session = 0;

export const useUserStore = create<UserState>()(
  devtools(
    (set) => ({
      ...INITIAL,
      fetch: async () => {
        const started = session;
        set({ status: "loading" }, false, "fetch/start");
        try {
          const { name, email } = await accountCommands.getAccountMe();
          if (started !== session) return;
          set({ name, email, initial: initialOf(name), status: "loaded" }, false, "fetch/success");
        } catch {
          // Logged by the bridge; the menu shows an empty account.
          if (started !== session) return;
          set({ status: "error" }, false, "fetch/error");
        }
      },
      reset: () => {
        session += 1;
        set(INITIAL, false, "reset");
      },
    }),
    { name: "user-store", enabled: import.meta.env.DEV },
  ),
);
