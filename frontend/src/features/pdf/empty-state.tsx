import { ExternalLink, FileUp } from "lucide-react";
import type { KeyboardEvent, MouseEvent } from "react";
import { Button } from "@/components/ui/button";
import { DropZone } from "@/components/ui/drop-zone";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/components/ui/tooltip";
import { GoogleDriveLogo } from "@/features/drive/google-drive-logo";
import { useDriveConnected } from "@/features/drive/use-drive-connected";
import { isLinux, isMac } from "@/lib/platform";

/** Where the system offers the program for a PDF: the package's desktop entry is listed under "Open With" on Linux. */
const OPEN_WITH_HINT = isMac
  ? { where: "Finder", entry: "Open With → Quillbird Desktop" }
  : isLinux
    ? { where: "your file manager", entry: "Open With → Quillbird Desktop" }
    : { where: "Explorer", entry: "Fill with Quillbird" };

interface EmptyStateProps {
  onBrowse: () => void;
  onGoogleDrive: () => void;
}

/** What the fill screen shows while no PDF is loaded: every way to bring one in. */
export function EmptyState({ onBrowse, onGoogleDrive }: EmptyStateProps) {
  const driveConnected = useDriveConnected();

  function onKeyDown(event: KeyboardEvent) {
    if (event.target !== event.currentTarget || (event.key !== "Enter" && event.key !== " ")) return;
    event.preventDefault();
    onBrowse();
  }

  // The buttons inside the zone act alone: their click must not also open the dialog through the zone.
  function only(action: () => void) {
    return (event: MouseEvent) => {
      event.stopPropagation();
      action();
    };
  }

  return (
    <div className="flex flex-1 flex-col items-center justify-center px-6">
      <DropZone
        role="button"
        tabIndex={0}
        onClick={onBrowse}
        onKeyDown={onKeyDown}
        className="flex w-full cursor-pointer flex-col items-center gap-3 rounded-[14px] p-6 text-center duration-150 outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50"
      >
        <div className="flex size-10 items-center justify-center rounded-full bg-muted">
          <FileUp className="size-5 text-muted-foreground" />
        </div>
        <p className="text-sm font-medium">Drag a PDF here</p>
        <p className="text-[11px] text-muted-foreground">works with attachments from Gmail and any browser</p>
        <p className="text-xs text-muted-foreground">or</p>
        <Button variant="outline" size="sm" onClick={only(onBrowse)}>
          Browse
        </Button>
        <div className="flex w-full items-center gap-3">
          <div className="h-px flex-1 bg-[#e5e5e5]" />
          <span className="text-[11px] text-muted-foreground">or import from</span>
          <div className="h-px flex-1 bg-[#e5e5e5]" />
        </div>
        <Tooltip>
          <TooltipTrigger asChild>
            <Button variant="outline" size="sm" className="w-40" onClick={only(onGoogleDrive)}>
              Google Drive
              <GoogleDriveLogo className="size-3.5" />
              <ExternalLink className="size-3 text-muted-foreground" />
            </Button>
          </TooltipTrigger>
          <TooltipContent>{driveConnected ? "Opens in your browser" : "Opens Settings to connect"}</TooltipContent>
        </Tooltip>
      </DropZone>
      <p className="mt-4 max-w-80 text-center text-xs text-muted-foreground">
        You can also right-click any PDF in {OPEN_WITH_HINT.where} and choose{" "}
        <span className="font-medium whitespace-nowrap text-foreground">{OPEN_WITH_HINT.entry}</span>
      </p>
    </div>
  );
}
