import { useEffect, useRef, useState } from "react";
import { driveCommands } from "@/bridge/commands";
import { errorMessage } from "@/bridge/errors";
import { GOOGLE_DRIVE_SERVICE, useIntegrationDisconnected } from "@/bridge/events";
import type { GoogleServiceStatus } from "@/bridge/types";

/** The browser round trip gets a second before "Cancel" replaces "Connecting...". */
export const CANCEL_DELAY_MS = 1000;

const NOT_CONNECTED: GoogleServiceStatus = { connected: false, email: null };

export interface GoogleDriveConnection {
  /** Null until the status has been read; stays null when that read fails. */
  status: GoogleServiceStatus | null;
  connecting: boolean;
  showCancel: boolean;
  /** The message of the last connect that failed without being canceled. */
  error: string | null;
  connect: () => Promise<void>;
  cancel: () => void;
  disconnect: () => Promise<void>;
}

/** The Google Drive connection as the settings window shows it: read once, then changed only by its own actions and revocations. */
export function useGoogleDriveRow(): GoogleDriveConnection {
  const [status, setStatus] = useState<GoogleServiceStatus | null>(null);
  const [connecting, setConnecting] = useState(false);
  const [showCancel, setShowCancel] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // A flag, not the failure's text: the canceled connect fails like any other. Cancel is offered only
  // while connecting, and every connect clears the flag when it ends.
  const canceled = useRef(false);

  useEffect(() => {
    let shown = true;
    driveCommands.getStatus().then(
      (answer) => {
        if (shown) setStatus(answer);
      },
      () => undefined, // logged by the bridge; the row stays without a button
    );
    return () => {
      shown = false;
    };
  }, []);

  useEffect(() => {
    if (!connecting) return;
    const timer = setTimeout(() => {
      setShowCancel(true);
    }, CANCEL_DELAY_MS);
    return () => {
      clearTimeout(timer);
    };
  }, [connecting]);

  useIntegrationDisconnected((service) => {
    if (service === GOOGLE_DRIVE_SERVICE) setStatus(NOT_CONNECTED);
  });

  async function connect() {
    setConnecting(true);
    setShowCancel(false);
    setError(null);
    try {
      setStatus(await driveCommands.connect());
    } catch (failure) {
      if (!canceled.current) {
        const fallback = `Could not connect ${GOOGLE_DRIVE_SERVICE}. Please try again.`;
        setError(errorMessage(failure, fallback) || fallback);
      }
    } finally {
      setConnecting(false);
      setShowCancel(false);
      canceled.current = false;
    }
  }

  function cancel() {
    canceled.current = true;
    // The running connect fails once the back end has ended it; this call's own failure is only logged.
    driveCommands.cancelConnect().catch(() => undefined);
  }

  async function disconnect() {
    try {
      await driveCommands.disconnect();
    } catch {
      return; // logged by the bridge; still connected
    }
    setStatus(NOT_CONNECTED);
    setError(null);
  }

  return { status, connecting, showCancel, error, connect, cancel, disconnect };
}
