import { useEffect, useRef, useState } from "react";
import { fillCommands } from "@/bridge/commands";
import type { PdfInfo } from "@/bridge/types";
import { runFill, type FillRequest, type FillState } from "./fill-run";

export interface FillRun {
  fillState: FillState;
  /** The PDF that the latest run fills (the back end keeps it for the run and for a retry). */
  runPdf: PdfInfo | null;
  startFill: (request: FillRequest, pdf: PdfInfo) => void;
  /** Runs the last request again; nothing without one. */
  retry: () => void;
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
  const last = useRef<{ request: FillRequest; pdf: PdfInfo } | null>(null);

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
    last.current = { request, pdf };
    setRunPdf(pdf);
    setFillState({ phase: "filling", progress: 0 });
    void runFill(request, setFillState).then(setFillState);
  }

  return {
    fillState,
    runPdf,
    startFill: start,
    retry: () => {
      if (last.current) start(last.current.request, last.current.pdf);
    },
    reset: () => {
      setFillState({ phase: "ready" });
    },
  };
}
