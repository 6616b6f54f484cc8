import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { SessionStatus } from "@/bridge/types";
import { setTransport } from "@/bridge/transport";
import { installFakeHost, type FakeHost } from "@/test/fake-host";
import { fillProgress, runFill, type FillClock, type FillState } from "./fill-run";

const status = (filling: SessionStatus["filling_status"], state: string | null = "processing"): SessionStatus => ({
  status: state,
  filling_status: filling,
});
const fields = (filled: number | null, total: number | null) => ({ status: null, fields_filled: filled, fields_total: total });

describe("fillProgress", () => {
  it.each([
    { name: "no filling status", status: status(null), progress: 0 },
    { name: "no total", status: status(fields(3, null)), progress: 0 },
    { name: "a zero total", status: status(fields(3, 0)), progress: 0 },
    { name: "a negative total", status: status(fields(3, -4)), progress: 0 },
    { name: "0 of 40 shows at least 1", status: status(fields(0, 40)), progress: 1 },
    { name: "no filled count counts as 0", status: status(fields(null, 40)), progress: 1 },
    { name: "1 of 3", status: status(fields(1, 3)), progress: 33 },
    { name: "1 of 8 rounds its half up", status: status(fields(1, 8)), progress: 13 },
    { name: "41 of 40 stops at 100", status: status(fields(41, 40)), progress: 100 },
  ])("$name -> $progress", ({ status, progress }) => {
    expect(fillProgress(status)).toBe(progress);
  });
});

/** A clock whose sleeps move time on at once, so a run of minutes takes no real time. */
function steppingClock(): FillClock & { sleeps: number[] } {
  let now = 0;
  const sleeps: number[] = [];
  return {
    sleeps,
    now: () => now,
    sleep: (ms) => {
      sleeps.push(ms);
      now += ms;
      return Promise.resolve();
    },
  };
}

const REQUEST = { textInfo: " a ", profileIds: ["b", "a"], filePaths: ["/x.pdf"] };
const PENDING = status(null, null);
const COMPLETED = status(null, "completed");
const pollFailure = (n: number) => ({ kind: "api", message: `Could not check the fill status (${n}).` });

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  host.answer("submit_fill", "s-1");
  host.answer("download_filled", "/forms/tax_filled.pdf");
});
afterEach(() => {
  setTransport(null);
});

/** Answers the polls in order, repeating the last; `{ fail }` entries reject. */
function polls(...answers: (SessionStatus | { fail: unknown })[]) {
  let next = 0;
  host.answer("check_status", () => {
    const answer = answers[Math.min(next++, answers.length - 1)];
    if (answer && "fail" in answer) throw answer.fail;
    return answer;
  });
}

async function run(clock = steppingClock()) {
  const seen: FillState[] = [];
  const end = await runFill(REQUEST, (state) => seen.push(state), clock);
  return { end, seen, clock };
}

describe("runFill", () => {
  it("submits the request as it stands, follows progress and downloads the filled PDF", async () => {
    polls(PENDING, status(fields(1, 8)), status(fields(5, 8), "Completed"), COMPLETED);
    const { end, seen, clock } = await run();

    expect(end).toEqual({ phase: "complete", savedPath: "/forms/tax_filled.pdf" });
    // "Completed" in another letter case is still running; "completed" goes straight to the download.
    expect(seen.map((state) => state.phase === "filling" && state.progress)).toEqual([0, 13, 63]);
    expect(host.callsTo("submit_fill")).toEqual([REQUEST]);
    expect(host.callsTo("check_status")).toEqual(Array(4).fill({ sessionId: "s-1" }));
    expect(host.callsTo("download_filled")).toEqual([{ sessionId: "s-1" }]);
    // The first poll follows the submit at once; each later one waits a second.
    expect(clock.sleeps).toEqual([1000, 1000, 1000]);
  });

  it.each([
    {
      name: "three failed polls in a row end with the third one's record",
      answers: [{ fail: pollFailure(1) }, { fail: pollFailure(2) }, { fail: pollFailure(3) }],
      end: { phase: "error", ...pollFailure(3) },
      polls: 3,
    },
    {
      name: "a good poll resets the count of failed ones",
      answers: [{ fail: pollFailure(1) }, { fail: pollFailure(2) }, PENDING, { fail: pollFailure(3) }, { fail: pollFailure(4) }, COMPLETED],
      end: { phase: "complete", savedPath: "/forms/tax_filled.pdf" },
      polls: 6,
    },
    {
      name: "a failed session",
      answers: [PENDING, status(null, "failed")],
      end: { phase: "error", kind: "api", message: "Form filling failed." },
      polls: 2,
    },
  ])("$name", async ({ answers, end, polls: count }) => {
    polls(...answers);
    const result = await run();
    expect(result.end).toEqual(end);
    expect(host.callsTo("check_status")).toHaveLength(count);
  });

  it("gives up at the first poll that would start more than 300 s after the submit", async () => {
    polls(PENDING);
    const { end } = await run();
    expect(end).toEqual({ phase: "error", kind: "api", message: "Form filling is taking too long. Please try again later." });
    // Polls at 0 s, 1 s ... 300 s; the one at 301 s is not sent.
    expect(host.callsTo("check_status")).toHaveLength(301);
  });

  it.each([
    { name: "a payment record keeps its kind", command: "submit_fill", rejection: { kind: "payment", message: "No credits available." }, end: { kind: "payment", message: "No credits available." } },
    { name: "a plain text becomes kind api", command: "submit_fill", rejection: "Command submit_fill not found", end: { kind: "api", message: "Command submit_fill not found" } },
    { name: "a failed download", command: "download_filled", rejection: { kind: "io", message: "Could not save the filled PDF." }, end: { kind: "io", message: "Could not save the filled PDF." } },
  ])("$name", async ({ command, rejection, end }) => {
    polls(COMPLETED);
    host.fail(command, rejection);
    const result = await run();
    expect(result.end).toEqual({ phase: "error", ...end });
  });
});
