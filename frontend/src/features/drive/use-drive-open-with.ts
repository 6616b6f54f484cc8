import { useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { driveCommands } from "@/bridge/commands";
import { errorMessage } from "@/bridge/errors";
import { BackendEvents, GOOGLE_DRIVE_SERVICE, useBackendEvent } from "@/bridge/events";
import { getTransport } from "@/bridge/transport";
import type { DownloadProgress, DriveOpenWithRequest } from "@/bridge/types";
import { useUserStore } from "@/stores/user-store";

/** The back end's answers that the flow recognises by their text. */
export const ACCOUNT_MISMATCH = "This file belongs to a different Google account than the one connected to Quillbird.";
export const OPEN_CANCELED = "Opening from Google Drive was canceled.";
const CONNECT_CANCELED = `${GOOGLE_DRIVE_SERVICE} connection canceled.`;
const OPEN_FALLBACK = "Could not open the file from Google Drive.";

export interface AccountMismatch {
  /** The connected account's address; empty when unknown. */
  email: string;
}

/** Ends a run quietly: the user cancelled before the download began. */
class CanceledBeforeDownload extends Error {}

/**
 * Drive's "Open with": takes the request (from the event, or left pending before this window listened),
 * connects Google Drive when needed and downloads the file with progress once the account has loaded.
 */
export function useDriveOpenWith() {
  const [request, setRequest] = useState<DriveOpenWithRequest | null>(null);
  const [isOpening, setOpening] = useState(false);
  const [progress, setProgress] = useState<DownloadProgress | null>(null);
  const [mismatch, setMismatch] = useState<AccountMismatch | null>(null);
  const userStatus = useUserStore((state) => state.status);
  const running = useRef(false);
  const lastRequest = useRef<DriveOpenWithRequest | null>(null);
  // What the running flow is doing, so that Cancel reaches the step that waits.
  const run = useRef<{ connecting: boolean; canceled: boolean } | null>(null);

  function take(next: DriveOpenWithRequest) {
    lastRequest.current = next;
    setRequest(next);
  }

  useBackendEvent<DriveOpenWithRequest>(BackendEvents.driveOpenWithRequest, (event) => {
    take(event.payload);
    // Empties the back end's slot, so that the next layout does not take this request again.
    driveCommands.takePendingDriveOpen().catch(() => undefined);
  });

  useEffect(() => {
    let shown = true;
    driveCommands.takePendingDriveOpen().then(
      (pending) => {
        if (shown && pending) take(pending);
      },
      () => undefined,
    );
    return () => {
      shown = false;
    };
  }, []);

  async function openRequest(next: DriveOpenWithRequest) {
    running.current = true;
    const current = { connecting: false, canceled: false };
    run.current = current;
    setOpening(true);
    try {
      await connectIfNeeded(current);
      if (current.canceled) throw new CanceledBeforeDownload();
      const channel = getTransport().createChannel<DownloadProgress>((message) => {
        if (run.current === current) setProgress(message);
      });
      await driveCommands.openDriveFile(next, channel);
    } catch (error) {
      await reportFailure(error, current);
    } finally {
      run.current = null;
      setRequest(null);
      setProgress(null);
      setOpening(false);
      running.current = false;
    }
  }

  async function reportFailure(error: unknown, current: { canceled: boolean }) {
    if (error instanceof CanceledBeforeDownload) return;
    const message = errorMessage(error, OPEN_FALLBACK);
    if (message === OPEN_CANCELED || (current.canceled && message === CONNECT_CANCELED)) return;
    if (message !== ACCOUNT_MISMATCH) {
      toast.error(message);
      return;
    }
    try {
      const status = await driveCommands.getStatus();
      setMismatch({ email: status.email ?? "" });
    } catch {
      // Logged by the bridge; without the account there is no dialog to show.
    }
  }

  useEffect(() => {
    if (request && userStatus === "loaded" && !running.current) void openRequest(request);
    // openRequest reads only refs and setters besides its argument.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [request, userStatus]);

  function cancel() {
    const current = run.current;
    if (current) current.canceled = true;
    driveCommands.cancelOpen().catch(() => undefined);
    if (current?.connecting) driveCommands.cancelConnect().catch(() => undefined);
  }

  function dismissMismatch() {
    setMismatch(null);
    lastRequest.current = null;
  }

  async function switchAccount() {
    const again = lastRequest.current;
    setMismatch(null);
    if (!again) return;
    await driveCommands.disconnect().catch(() => undefined);
    setRequest(again);
  }

  return { isOpening, progress, mismatch, cancel, dismissMismatch, switchAccount };
}

async function connectIfNeeded(current: { connecting: boolean; canceled: boolean }) {
  const status = await driveCommands.getStatus();
  if (status.connected || current.canceled) return;
  current.connecting = true;
  try {
    await driveCommands.connect();
  } finally {
    current.connecting = false;
  }
}
