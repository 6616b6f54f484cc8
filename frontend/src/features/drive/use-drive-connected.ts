import { useEffect, useState } from "react";
import { driveCommands } from "@/bridge/commands";
import { GOOGLE_DRIVE_SERVICE, useIntegrationDisconnected } from "@/bridge/events";

/** Whether Google Drive is connected, read once when the view is shown; false until known and after a revocation. */
export function useDriveConnected(): boolean {
  const [connected, setConnected] = useState(false);

  useEffect(() => {
    let shown = true;
    driveCommands.getStatus().then(
      (status) => {
        if (shown) setConnected(status.connected);
      },
      () => {
        if (shown) setConnected(false);
      },
    );
    return () => {
      shown = false;
    };
  }, []);

  useIntegrationDisconnected((service) => {
    if (service === GOOGLE_DRIVE_SERVICE) setConnected(false);
  });

  return connected;
}
