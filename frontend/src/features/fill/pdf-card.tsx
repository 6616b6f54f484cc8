import { FileText, X } from "lucide-react";
import type { PdfInfo } from "@/bridge/types";
import { folderOf } from "@/lib/paths";

/** The PDF's name over its source label or folder; with a remove button when `onRemove` is given. */
export function PdfCard({ pdf, onRemove }: { pdf: PdfInfo; onRemove?: () => void }) {
  return (
    <div className="flex items-center gap-3.5 rounded-[14px] border border-[#e5e5e5] bg-[#f5f5f5] p-4">
      <div className="flex size-11 shrink-0 items-center justify-center rounded-[10px] border border-[#e5e5e5] bg-[#fafafa]">
        <FileText className="size-5" />
      </div>
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm font-medium">{pdf.name}</p>
        <p className="truncate text-xs text-muted-foreground">{pdf.source_label ?? folderOf(pdf.path)}</p>
      </div>
      {onRemove && (
        <button
          type="button"
          aria-label="Remove PDF"
          onClick={onRemove}
          className="flex size-8 shrink-0 cursor-pointer items-center justify-center rounded-[10px] text-muted-foreground transition-colors outline-none hover:bg-[#e5e5e5] hover:text-foreground focus-visible:ring-[3px] focus-visible:ring-ring/50"
        >
          <X className="size-4" />
        </button>
      )}
    </div>
  );
}
