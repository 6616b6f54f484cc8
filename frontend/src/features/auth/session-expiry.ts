import { BackendEvents } from "@/bridge/events";
import { getTransport } from "@/bridge/transport";
import { useSessionExpiredStore } from "@/stores/session-expired-store";

/**
 * Shows the session-expired banner on every "session-expired" for the rest of the page's life.
 * Resolves once the host has registered the listener, or has refused it (logged; the page goes on).
 */
export async function listenForSessionExpiry(): Promise<void> {
  try {
    await getTransport().listen(BackendEvents.sessionExpired, () => {
      useSessionExpiredStore.getState().show();
    });
  } catch (error) {
    console.error(`Could not subscribe to "${BackendEvents.sessionExpired}":`, error);
  }
}
