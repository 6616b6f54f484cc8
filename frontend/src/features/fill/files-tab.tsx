import { FileText, FileUp, X } from "lucide-react";
import type { KeyboardEvent, MouseEvent } from "react";
import { toast } from "sonner";
import { openFileDialog } from "@/bridge/plugins";
import { Button } from "@/components/ui/button";
import { DropZone } from "@/components/ui/drop-zone";
import { useFileDropTarget } from "@/features/pdf/use-file-drop-target";
import { joinClassNames } from "@/lib/class-names";
import { formatBytes } from "@/lib/format";
import {
  filterDroppedSources,
  SOME_SKIPPED_MESSAGE,
  sourceFileLimits,
  UNSUPPORTED_TYPE_MESSAGE,
  type SourceFile,
} from "./source-files";

interface FilesTabProps {
  files: SourceFile[];
  validationError: string | null;
  addFiles: (paths: string[]) => Promise<void>;
  removeFile: (path: string) => void;
  clearFiles: () => void;
}

const HINT = `PDF, DOCX, DOC, TXT, XLSX, XLS, CSV - up to ${sourceFileLimits.maxFiles} files, ${formatBytes(sourceFileLimits.maxTotalBytes)} total`;

/** The source files: drops on the window and the file dialog both add here while this tab is shown. */
export function FilesTab({ files, validationError, addFiles, removeFile, clearFiles }: FilesTabProps) {
  const isDragging = useFileDropTarget({
    onDrop: (paths) => {
      const { kept, skipped } = filterDroppedSources(paths);
      if (kept.length === 0) {
        toast.error(UNSUPPORTED_TYPE_MESSAGE);
        return;
      }
      if (skipped) toast.warning(SOME_SKIPPED_MESSAGE);
      return addFiles(kept);
    },
  });

  async function browse() {
    const chosen = await openFileDialog({
      multiple: true,
      filters: [{ name: "Source files", extensions: sourceFileLimits.allowedExtensions.map((ext) => ext.slice(1)) }],
    }).catch(() => null);
    if (chosen === null || chosen.length === 0) return;
    await addFiles(chosen);
  }

  const zone = {
    role: "button",
    tabIndex: 0,
    dragging: isDragging,
    onClick: () => void browse(),
    onKeyDown: (event: KeyboardEvent) => {
      if (event.target !== event.currentTarget || (event.key !== "Enter" && event.key !== " ")) return;
      event.preventDefault();
      void browse();
    },
  };
  const browseButton = (
    <Button
      variant="outline"
      size="sm"
      onClick={(event: MouseEvent) => {
        event.stopPropagation();
        void browse();
      }}
    >
      Browse
    </Button>
  );
  const zoneLook = "cursor-pointer rounded-[14px] outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50";

  return (
    <div className="flex min-h-0 flex-1 flex-col gap-3">
      <div className="flex h-7 items-center justify-between">
        <h3 className="text-sm font-medium">Source files</h3>
        {files.length >= 2 && (
          <Button variant="ghost" size="sm" className="h-7 text-xs" onClick={clearFiles}>
            Clear all
          </Button>
        )}
      </div>
      {files.length === 0 ? (
        <DropZone {...zone} className={joinClassNames(zoneLook, "flex flex-col items-center gap-2 p-6 text-center")}>
          <FileUp className="size-6 text-muted-foreground" />
          <p className="text-sm font-medium">Drag files here</p>
          <p className="text-xs text-muted-foreground">{HINT}</p>
          {browseButton}
        </DropZone>
      ) : (
        <DropZone {...zone} className={joinClassNames(zoneLook, "flex items-center gap-2 px-4 py-2")}>
          <FileUp className="size-4 text-muted-foreground" />
          <span className="text-sm text-muted-foreground">Drop more files or</span>
          {browseButton}
        </DropZone>
      )}
      {validationError !== null && <p className="text-sm text-destructive">{validationError}</p>}
      {files.length > 0 && (
        <ul className="min-h-0 flex-1 overflow-y-auto rounded-[10px] border border-[#e5e5e5] bg-[#f5f5f5]">
          {files.map((file) => (
            <li key={file.path} className="flex items-center gap-2 px-3 py-2 text-sm transition-colors hover:bg-[#ebebeb]">
              <FileText className="size-4 shrink-0 text-muted-foreground" />
              <span className="min-w-0 flex-1 truncate">{file.name}</span>
              <span className="shrink-0 text-xs text-muted-foreground">{formatBytes(file.size)}</span>
              <button
                type="button"
                aria-label={`Remove ${file.name}`}
                onClick={() => {
                  removeFile(file.path);
                }}
                // Scrolled into view with its row, so that its focus halo is not cut at the list's edge.
                className="flex size-6 shrink-0 scroll-my-2 cursor-pointer items-center justify-center rounded-md text-muted-foreground transition-colors outline-none hover:bg-[#e5e5e5] hover:text-foreground focus-visible:ring-[3px] focus-visible:ring-ring/50"
              >
                <X className="size-3.5" />
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
