import { toast } from "sonner";
import { pdfCommands } from "@/bridge/commands";
import { askDialog, openFileDialog } from "@/bridge/plugins";
import type { PdfInfo, PdfSource } from "@/bridge/types";
import { fileNameOf } from "@/lib/paths";
import { useFileDropTarget } from "./use-file-drop-target";

/** The first dropped path that ends in ".pdf" in any letter case, or null. */
export function choosePdfFromDrop(paths: readonly string[]): string | null {
  return paths.find((path) => path.toLowerCase().endsWith(".pdf")) ?? null;
}

interface PdfIntake {
  isDragging: boolean;
  /** Opens the file dialog for one PDF; completes when the dialog has closed. */
  pickFile: () => Promise<void>;
}

/** The main window's own ways in for a PDF: drops on the window and the file dialog. */
export function usePdfIntake(current: PdfInfo | null, enabled = true): PdfIntake {
  async function take(path: string, source: PdfSource) {
    if (current !== null) {
      const replace = await askDialog({
        title: "Replace current PDF?",
        message: `Do you want to replace the current PDF with ${fileNameOf(path)}?`,
      });
      if (!replace) return;
    }
    // A failure is logged by the bridge; the current PDF stays.
    await pdfCommands.setPdfPath(path, source).catch(() => undefined);
  }

  const isDragging = useFileDropTarget({
    enabled,
    onDrop: (paths) => {
      const pdf = choosePdfFromDrop(paths);
      if (pdf === null) {
        toast.error("Only PDF files are supported");
        return;
      }
      return take(pdf, "drag-drop");
    },
  });

  async function pickFile() {
    const path = await openFileDialog({ multiple: false, filters: [{ name: "PDF Files", extensions: ["pdf"] }] }).catch(
      () => null,
    );
    if (path === null) return;
    void take(path, "file-picker").catch(() => undefined);
  }

  return { isDragging, pickFile };
}
