import { useEffect, useRef, useState } from "react";
import { fillCommands } from "@/bridge/commands";
import type { PdfInfo } from "@/bridge/types";
import { runFill, type FillRequest, type FillState } from "./fill-run";

export interface FillRun {
  fillState: FillState;
  /** The PDF that the latest run fills: the back end reads the current PDF when the run starts and keeps it. */
  runPdf: PdfInfo | null;
  startFill: (request: FillRequest, pdf: PdfInfo) => void;
  /** Runs the last request again on `pdf`, the current PDF; nothing without a last request. */
  retry: (pdf: PdfInfo) => void;
  reset: () => void;
}

function setFillActive(active: boolean) {
  // Logged by the bridge when it fails.
  fillCommands.setFillActive(active).catch(() => undefined);
}

/** The fill run of one fill screen; the back end's fill guard is held exactly while the phase is "filling". */
export function useFillRun(): FillRun {
  const [fillState, setFillState] = useState<FillState>({ phase: "ready" });
  const [runPdf, setRunPdf] = useState<PdfInfo | null>(null);
  const lastRequest = useRef<FillRequest | null>(null);

  const filling = fillState.phase === "filling";
  useEffect(() => {
    setFillActive(filling);
  }, [filling]);
  useEffect(
    () => () => {
      setFillActive(false);
    },
    [],
  );

  function start(request: FillRequest, pdf: PdfInfo) {
    lastRequest.current = request;
    setRunPdf(pdf);
    setFillState({ phase: "filling", progress: 0 });
    void runFill(request, setFillState).then(setFillState);
  }

  return {
    fillState,
    runPdf,
    startFill: start,
    retry: (pdf) => {
      if (lastRequest.current) start(lastRequest.current, pdf);
    },
    reset: () => {
      setFillState({ phase: "ready" });
    },
  };
}
