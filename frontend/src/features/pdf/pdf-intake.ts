import { toast } from "sonner";
import { pdfCommands } from "@/bridge/commands";
import { errorMessage } from "@/bridge/errors";
import { askDialog, openFileDialog } from "@/bridge/plugins";
import type { PdfInfo, PdfSource } from "@/bridge/types";
import { fileNameOf } from "@/lib/paths";
import { useFileDropTarget } from "./use-file-drop-target";

// Shown only if a refusal came without a message of its own.
const REFUSED_FALLBACK = "Could not open the file.";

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
    // A refusal is logged by the bridge and told in a toast, for a drop and a pick alike; the current PDF stays.
    await pdfCommands.setPdfPath(path, source).catch((error: unknown) => {
      toast.error(errorMessage(error, REFUSED_FALLBACK));
    });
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
