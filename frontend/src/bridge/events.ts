import { useEffect, useEffectEvent } from "react";
import { getTransport, type BackendEvent } from "./transport";

export const BackendEvents = {
  pdfChanged: "pdf-changed",
  driveOpenWithRequest: "drive-open-with-request",
  googleIntegrationDisconnected: "google-integration-disconnected",
  sessionExpired: "session-expired",
} as const;

/** The payload of "google-integration-disconnected" that concerns Drive; also the Settings row's title. */
export const GOOGLE_DRIVE_SERVICE = "Google Drive";

/**
 * Subscribes to a back-end event while the calling view is shown. Every event goes to the handler of
 * the latest render without subscribing again. A view that goes away before the host confirmed the
 * subscription still ends it once it is confirmed.
 */
export function useBackendEvent<T = unknown>(eventName: string, handler: (event: BackendEvent<T>) => void): void {
  const onEvent = useEffectEvent(handler);
  useEffect(() => {
    let shown = true;
    const subscription = listenOrNull<T>(eventName, (event) => {
      if (shown) onEvent(event);
    });
    return () => {
      shown = false;
      void subscription.then((stop) => stop?.());
    };
  }, [eventName]);
}

function listenOrNull<T>(eventName: string, handler: (event: BackendEvent<T>) => void): Promise<(() => void) | null> {
  return getTransport()
    .listen(eventName, handler)
    .catch((error: unknown) => {
      console.error(`Could not subscribe to "${eventName}":`, error);
      return null;
    });
}

// One subscription to "google-integration-disconnected" per window, shared by every view that
// handles it: registered handlers are called in the order they were added.
type Forward = (service: string) => void;
interface SharedSubscription {
  stop: Promise<(() => void) | null>;
}

const integrationForwards = new Set<Forward>();
let integrationSubscription: SharedSubscription | null = null;

function addIntegrationForward(forward: Forward): () => void {
  integrationForwards.add(forward);
  if (!integrationSubscription) {
    const subscription: SharedSubscription = {
      stop: listenOrNull<string>(BackendEvents.googleIntegrationDisconnected, (event) => {
        // A forgotten subscription may still deliver until the host has ended it.
        if (integrationSubscription !== subscription) return;
        for (const each of [...integrationForwards]) each(event.payload);
      }),
    };
    integrationSubscription = subscription;
    void subscription.stop.then((stop) => {
      // A failed subscription is forgotten so that the next view to register tries again.
      if (stop === null && integrationSubscription === subscription) integrationSubscription = null;
    });
  }
  return () => {
    integrationForwards.delete(forward);
    if (integrationForwards.size > 0 || !integrationSubscription) return;
    const ending = integrationSubscription;
    integrationSubscription = null;
    void ending.stop.then((stop) => stop?.());
  };
}

/** Handles "google-integration-disconnected" while the calling view is shown; the handler gets the service name. */
export function useIntegrationDisconnected(handler: (service: string) => void): void {
  const onDisconnected = useEffectEvent(handler);
  useEffect(
    () =>
      addIntegrationForward((service) => {
        onDisconnected(service);
      }),
    [],
  );
}
