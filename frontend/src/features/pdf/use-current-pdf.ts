import { useEffect, useState } from "react";
import { pdfCommands } from "@/bridge/commands";
import { BackendEvents, useBackendEvent } from "@/bridge/events";
import type { PdfInfo } from "@/bridge/types";

/**
 * The back end's current PDF, loaded when the view is shown and again after every "pdf-changed".
 * Answers are taken in the order they arrive; a failed load keeps the previous value.
 */
export function useCurrentPdf(): PdfInfo | null {
  const [pdf, setPdf] = useState<PdfInfo | null>(null);

  function reload(shown: () => boolean = () => true) {
    pdfCommands.getInfo().then(
      (info) => {
        if (shown()) setPdf(info);
      },
      () => undefined,
    );
  }

  useEffect(() => {
    let shown = true;
    reload(() => shown);
    return () => {
      shown = false;
    };
  }, []);

  useBackendEvent(BackendEvents.pdfChanged, () => {
    reload();
  });

  return pdf;
}
