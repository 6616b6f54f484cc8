import { fillCommands } from "@/bridge/commands";
import { isAppError } from "@/bridge/errors";
import type { FillRequestArgs, SessionStatus } from "@/bridge/types";

export type FillRequest = FillRequestArgs;

export type FillState =
  | { phase: "ready" }
  | { phase: "filling"; progress: number }
  | { phase: "complete"; savedPath: string }
  | { phase: "error"; message: string; kind: string };

export const POLL_INTERVAL_MS = 1000;
export const POLL_TIME_LIMIT_MS = 300_000;
export const MAX_FAILED_POLLS = 3;

export const TOO_LONG_MESSAGE = "Form filling is taking too long. Please try again later.";
export const FAILED_MESSAGE = "Form filling failed.";

/** Whole percent of the fields filled; at least 1 once the field count is known, at most 100. */
export function fillProgress(status: SessionStatus): number {
  const filling = status.filling_status;
  const total = filling?.fields_total;
  if (!filling || total === null || total === undefined || total <= 0) return 0;
  const percent = ((filling.fields_filled ?? 0) / total) * 100;
  return Math.floor(Math.min(100, Math.max(1, percent)) + 0.5);
}

/** The time and waiting that a run uses; tests give it their own. */
export interface FillClock {
  now: () => number;
  sleep: (ms: number) => Promise<void>;
}

export const realClock: FillClock = {
  now: () => performance.now(),
  sleep: (ms) =>
    new Promise((resolve) => {
      setTimeout(resolve, ms);
    }),
};

class FillFailure extends Error {}

function asFailure(error: unknown): { phase: "error"; message: string; kind: string } {
  if (isAppError(error)) return { phase: "error", kind: error.kind, message: error.message };
  const message = error instanceof Error ? error.message : String(error);
  return { phase: "error", kind: "api", message };
}

/**
 * Submits the request and follows its session to the filled PDF. `onProgress` gets each new
 * "filling" state; the promise resolves with the final state ("complete" or "error"), never rejects.
 */
export async function runFill(
  request: FillRequest,
  onProgress: (state: FillState) => void,
  clock: FillClock = realClock,
): Promise<FillState> {
  try {
    const sessionId = await fillCommands.submit(request);
    const started = clock.now();
    let failedPolls = 0;
    for (;;) {
      if (clock.now() - started > POLL_TIME_LIMIT_MS) throw new FillFailure(TOO_LONG_MESSAGE);
      let status: SessionStatus;
      try {
        status = await fillCommands.checkStatus(sessionId);
        failedPolls = 0;
      } catch (error) {
        failedPolls += 1;
        if (failedPolls >= MAX_FAILED_POLLS) throw error;
        await clock.sleep(POLL_INTERVAL_MS);
        continue;
      }
      if (status.status === "completed") {
        const savedPath = await fillCommands.downloadFilled(sessionId);
        return { phase: "complete", savedPath };
      }
      if (status.status === "failed") throw new FillFailure(FAILED_MESSAGE);
      onProgress({ phase: "filling", progress: fillProgress(status) });
      await clock.sleep(POLL_INTERVAL_MS);
    }
  } catch (error) {
    return asFailure(error);
  }
}
