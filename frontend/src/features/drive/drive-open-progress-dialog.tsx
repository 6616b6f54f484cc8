import { LoaderCircle } from "lucide-react";
import type { DownloadProgress } from "@/bridge/types";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "@/components/ui/dialog";
import { ProgressBar } from "@/components/ui/progress-bar";
import { formatBytes } from "@/lib/format";
import { useDelayPassed } from "@/lib/use-delay-passed";

/** Cancel waits a moment: a quick download ends before it would be worth offering. */
const CANCEL_DELAY_MS = 1500;
/** Screen readers hear the progress in quarters, not at every message. */
const ANNOUNCE_STEP = 25;

interface DriveOpenProgressDialogProps {
  open: boolean;
  progress: DownloadProgress | null;
  onCancel: () => void;
}

/** Covers the window while a Drive "Open with" request is connected and downloaded; only its Cancel ends it. */
export function DriveOpenProgressDialog({ open, progress, onCancel }: DriveOpenProgressDialogProps) {
  const cancelOffered = useDelayPassed(open, CANCEL_DELAY_MS);
  const downloaded = progress?.downloaded ?? 0;
  const total = progress?.total ?? 0;

  return (
    <Dialog open={open}>
      <DialogContent showCloseButton={false} className="max-w-80 sm:max-w-80">
        <div className="flex flex-col items-center gap-4 py-4">
          <DialogTitle className="text-center text-base leading-normal font-medium">Opening from Google Drive</DialogTitle>
          <DialogDescription className="sr-only">Downloading the selected PDF from Google Drive.</DialogDescription>
          {total > 0 ? <SizedProgress downloaded={downloaded} total={total} /> : <UnsizedProgress />}
        </div>
        {cancelOffered && (
          <Button variant="ghost" size="sm" onClick={onCancel}>
            Cancel
          </Button>
        )}
      </DialogContent>
    </Dialog>
  );
}

function SizedProgress({ downloaded, total }: { downloaded: number; total: number }) {
  const percent = Math.min(100, Math.round((downloaded / total) * 100));
  const announced = Math.floor(percent / ANNOUNCE_STEP) * ANNOUNCE_STEP;
  return (
    <div className="w-full">
      <ProgressBar value={percent} aria-label="Download progress" />
      <p className="mt-2 text-center text-xs text-muted-foreground">
        {formatBytes(downloaded)} of {formatBytes(total)} ({percent}%)
      </p>
      <p className="sr-only" aria-live="polite">
        {announced}% downloaded
      </p>
    </div>
  );
}

function UnsizedProgress() {
  return (
    <div role="status" aria-live="polite">
      <LoaderCircle className="size-8 animate-spin text-muted-foreground" aria-hidden="true" />
      <span className="sr-only">Downloading from Google Drive</span>
    </div>
  );
}
