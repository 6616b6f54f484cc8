import { create } from "zustand";
import { devtools } from "zustand/middleware";

interface SessionExpiredState {
  /** The sign-in screen shows its banner while this is true. */
  visible: boolean;
  show: () => void;
  dismiss: () => void;
}

// Only the user's "Dismiss" clears the flag: a sign-in or a later sign-out leaves it as it is.
export const useSessionExpiredStore = create<SessionExpiredState>()(
  devtools(
    (set) => ({
      visible: false,
      show: () => {
        set({ visible: true }, false, "show");
      },
      dismiss: () => {
        set({ visible: false }, false, "dismiss");
      },
    }),
    { name: "session-expired-store", enabled: import.meta.env.DEV },
  ),
);
