import { LoaderCircle } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "@/components/ui/dialog";
import { useDelayPassed } from "@/lib/use-delay-passed";

/** The browser needs a moment to show the picker: cancelling before it could be chosen from is not offered. */
const CANCEL_DELAY_MS = 1000;

interface DrivePickerWaitDialogProps {
  open: boolean;
  onCancel: () => void;
}

/** Covers the window while the user chooses in the browser; only its Cancel ends it. */
export function DrivePickerWaitDialog({ open, onCancel }: DrivePickerWaitDialogProps) {
  const cancelOffered = useDelayPassed(open, CANCEL_DELAY_MS);
  return (
    <Dialog open={open}>
      <DialogContent showCloseButton={false} className="max-w-80 sm:max-w-80">
        <div className="flex flex-col items-center gap-4 py-4">
          <LoaderCircle className="size-8 animate-spin text-muted-foreground" />
          <DialogTitle className="text-center text-base leading-normal font-medium">
            Waiting for Google Drive selection...
          </DialogTitle>
          <DialogDescription className="sr-only">
            Select a PDF in the Google Drive picker that opened in your browser.
          </DialogDescription>
          <Button variant="outline" size="sm" disabled={!cancelOffered} onClick={onCancel}>
            {cancelOffered ? "Cancel" : "Opening..."}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
