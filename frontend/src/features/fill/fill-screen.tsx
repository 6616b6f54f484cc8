import { Check, ExternalLink, FolderOpen, LoaderCircle, RefreshCw, RotateCcw, X } from "lucide-react";
import { pdfCommands } from "@/bridge/commands";
import type { PdfInfo } from "@/bridge/types";
import { StatusPanel } from "@/components/status-panel";
import { Button } from "@/components/ui/button";
import { ProgressBar } from "@/components/ui/progress-bar";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/components/ui/tooltip";
import { GoogleDriveLogo } from "@/features/drive/google-drive-logo";
import { useDriveConnected } from "@/features/drive/use-drive-connected";
import { useDriveUpload } from "@/features/drive/use-drive-upload";
import { useLayout } from "@/features/layout/layout-context";
import { EmptyState } from "@/features/pdf/empty-state";
import { useCurrentPdf } from "@/features/pdf/use-current-pdf";
import { openExternalUrl, webAppLinks } from "@/lib/web-app";
import { FillForm } from "./fill-form";
import { PdfCard } from "./pdf-card";
import { useFillRun } from "./use-fill-run";

/** The working screen of "/fill": the empty state, or the view of the fill's phase. */
export function FillScreen() {
  const pdf = useCurrentPdf();
  const { pickFile, clearPdf, openGoogleDrive } = useLayout();
  const { fillState, runPdf, startFill, retry, reset } = useFillRun();

  async function clear() {
    try {
      await clearPdf();
    } catch {
      return; // logged by the bridge; the view stays
    }
    reset();
  }

  if (pdf === null) {
    return (
      <EmptyState
        onBrowse={() => void pickFile()}
        onGoogleDrive={() => {
          openGoogleDrive().catch(() => undefined);
        }}
      />
    );
  }

  switch (fillState.phase) {
    case "ready":
      return (
        <FillForm
          pdf={pdf}
          onRemovePdf={() => void clear()}
          onFill={(request) => {
            startFill(request, pdf);
          }}
        />
      );
    case "filling":
      // A running fill keeps the PDF it fills: one that arrives meanwhile heads the views after it.
      return <ProgressView pdf={runPdf ?? pdf} progress={fillState.progress} />;
    case "complete":
      return <SuccessView pdf={pdf} savedPath={fillState.savedPath} onFillAnother={() => void clear()} />;
    case "error":
      return (
        <FailureView
          pdf={pdf}
          message={fillState.message}
          kind={fillState.kind}
          onRetry={() => {
            // The back end fills its current PDF: the one this card shows.
            retry(pdf);
          }}
          onFillAnother={() => void clear()}
        />
      );
  }
}

function CardBlock({ pdf }: { pdf: PdfInfo }) {
  return (
    <div className="p-6">
      <PdfCard pdf={pdf} />
    </div>
  );
}

function ProgressView({ pdf, progress }: { pdf: PdfInfo; progress: number }) {
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <CardBlock pdf={pdf} />
      <div className="flex flex-1 items-center justify-center px-6">
        <div className="flex w-full max-w-80 flex-col gap-2">
          <ProgressBar value={progress} />
          <p className="text-center text-sm font-semibold tabular-nums">{progress}%</p>
          <p className="flex items-center justify-center gap-1.5 text-[13px] text-muted-foreground">
            <LoaderCircle className="size-3.5 shrink-0 animate-spin" />
            <span className="truncate">
              Filling out <span className="font-semibold text-foreground">{pdf.name}</span>
            </span>
          </p>
        </div>
      </div>
    </div>
  );
}

const ACTIONS = "flex w-full flex-col gap-2.5 px-6 pt-2";

function SuccessView({ pdf, savedPath, onFillAnother }: { pdf: PdfInfo; savedPath: string; onFillAnother: () => void }) {
  const driveConnected = useDriveConnected();
  const { uploading, uploaded, upload } = useDriveUpload();
  const driveLabel = uploading ? "Saving..." : uploaded ? "Saved to Drive" : "Save to Google Drive";

  const driveButton = (
    <Button
      variant="outline"
      className="w-full"
      disabled={!driveConnected || uploading || uploaded}
      onClick={() => void upload(savedPath)}
    >
      {driveLabel}
      <GoogleDriveLogo className="size-4" />
    </Button>
  );

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <CardBlock pdf={pdf} />
      <StatusPanel
        icon={
          <div className="flex size-16 items-center justify-center rounded-full border-3 border-[#22c55e]">
            <Check className="size-7 text-[#22c55e]" />
          </div>
        }
        title="Form filled successfully!"
        subtitle="Saved to:"
      >
        <SavedPath path={savedPath} />
        <div className={ACTIONS}>
          <Button className="w-full" onClick={() => void pdfCommands.openFile(savedPath).catch(() => undefined)}>
            Open filled PDF
            <ExternalLink />
          </Button>
          {driveConnected ? (
            driveButton
          ) : (
            <Tooltip>
              <TooltipTrigger asChild>
                <div className="w-full cursor-not-allowed">{driveButton}</div>
              </TooltipTrigger>
              <TooltipContent>Connect Google Drive in Settings to enable</TooltipContent>
            </Tooltip>
          )}
          <Button variant="outline" className="w-full" onClick={onFillAnother}>
            Fill another form
            <RotateCcw />
          </Button>
        </div>
      </StatusPanel>
    </div>
  );
}

const LEFT_TO_RIGHT_MARK = "\u200e";

/** The saved path within the panel's margins: cut at its start, so that the file name stays in view. */
function SavedPath({ path }: { path: string }) {
  return (
    <div className="flex w-full justify-center px-6">
      <Tooltip>
        <TooltipTrigger asChild>
          <div className="flex max-w-full min-w-0 items-center gap-2 rounded-[10px] bg-[#f5f5f5] px-3.5 py-2 text-xs font-medium">
            <FolderOpen className="size-3.5 shrink-0 text-muted-foreground" />
            {/* Right to left, an overflowing line loses its start. The left-to-right mark keeps a leading "/" at the
                path's left; an isolate would do too, but leaves a gap after the ellipsis in WebKit. */}
            <span dir="rtl" className="min-w-0 truncate text-left">
              {LEFT_TO_RIGHT_MARK + path}
            </span>
          </div>
        </TooltipTrigger>
        {/* A path has few blanks to break at: it wraps anywhere rather than run out of the window. */}
        <TooltipContent collisionPadding={8} className="max-w-[calc(100vw-1rem)] wrap-anywhere">
          {path}
        </TooltipContent>
      </Tooltip>
    </div>
  );
}

interface FailureViewProps {
  pdf: PdfInfo;
  message: string;
  kind: string;
  onRetry: () => void;
  onFillAnother: () => void;
}

function FailureView({ pdf, message, kind, onRetry, onFillAnother }: FailureViewProps) {
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <CardBlock pdf={pdf} />
      <StatusPanel
        icon={
          <div className="flex size-16 items-center justify-center rounded-full bg-destructive">
            <X className="size-7 text-white" />
          </div>
        }
        title="Form filling failed"
        subtitle={message}
      >
        <div className={ACTIONS}>
          {kind === "payment" ? (
            <Button
              className="w-full"
              onClick={() => {
                openExternalUrl(webAppLinks.pricing);
              }}
            >
              Upgrade plan
              <ExternalLink />
            </Button>
          ) : (
            <Button className="w-full" onClick={onRetry}>
              Retry
              <RefreshCw />
            </Button>
          )}
          <Button variant="outline" className="w-full" onClick={onFillAnother}>
            Fill another form
            <RotateCcw />
          </Button>
        </div>
      </StatusPanel>
    </div>
  );
}
