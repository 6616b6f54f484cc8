import { useState } from "react";
import { toast } from "sonner";
import { driveCommands } from "@/bridge/commands";
import { errorMessage } from "@/bridge/errors";

/** The back end's answer when the user ended the picker: not a failure to show. */
export const PICKER_CANCELED = "Google Drive selection canceled.";
const PICKER_FALLBACK = "Could not load the selected PDF from Google Drive.";

/** The Drive picker road: the user's choice in the browser becomes the current PDF. */
export function useDrivePicker() {
  const [isOpen, setOpen] = useState(false);

  async function open() {
    setOpen(true);
    try {
      const choice = await driveCommands.openPicker();
      // The back end makes the file current and emits "pdf-changed"; its answer is not needed here.
      await driveCommands.selectPdf(choice);
    } catch (error) {
      const message = errorMessage(error, PICKER_FALLBACK);
      if (message !== PICKER_CANCELED) toast.error(message);
    } finally {
      setOpen(false);
    }
  }

  function cancel() {
    // Logged by the bridge when it fails; the waiting picker ends on its own answer.
    driveCommands.cancelPicker().catch(() => undefined);
  }

  return { isOpen, open, cancel };
}
