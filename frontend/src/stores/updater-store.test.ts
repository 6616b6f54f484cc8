import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setTransport } from "@/bridge/transport";
import { installFakeHost, type FakeHost } from "@/test/fake-host";
import { createUpdaterStore, INSTALL_FAILED } from "./updater-store";

const UPDATE = { rid: 7, version: "2.0.0", currentVersion: "1.9.0" };
const REFUSED = "signature verification failed";

let host: FakeHost;
let store: ReturnType<typeof createUpdaterStore>;
beforeEach(() => {
  host = installFakeHost();
  store = createUpdaterStore();
  host.answer("plugin:updater|check", UPDATE);
  host.answer("plugin:updater|download", null);
  host.answer("plugin:updater|install", null);
  host.answer("plugin:process|restart", null);
});
afterEach(() => {
  setTransport(null);
});

const visible = () => {
  const { status, version, error } = store.getState();
  return { status, version, error };
};

const updaterCalls = () => host.calls.filter((call) => call.cmd !== "plugin:log|log");

/** Makes one command wait; the returned function answers it. */
function hold(cmd: string): (value?: unknown) => void {
  let release: (value?: unknown) => void = () => undefined;
  host.answer(cmd, () => new Promise((resolve) => (release = resolve)));
  return (value) => {
    release(value);
  };
}

async function readyStore() {
  await store.getState().checkForUpdate();
  expect(store.getState().status).toBe("ready");
  host.calls.length = 0;
}

describe("updater-store checkForUpdate", () => {
  it("downloads a found update at once and is ready with its version", async () => {
    await store.getState().checkForUpdate();

    expect(visible()).toEqual({ status: "ready", version: "2.0.0", error: null });
    expect(updaterCalls()).toEqual([
      { cmd: "plugin:updater|check", args: {} },
      { cmd: "plugin:updater|download", args: { rid: 7 } },
    ]);
  });

  it("passes through checking and downloading on the way", async () => {
    const answerCheck = hold("plugin:updater|check");
    const answerDownload = hold("plugin:updater|download");
    const running = store.getState().checkForUpdate();
    expect(visible()).toEqual({ status: "checking", version: null, error: null });

    answerCheck(UPDATE);
    await expect.poll(() => host.callsTo("plugin:updater|download")).toHaveLength(1);
    expect(visible()).toEqual({ status: "downloading", version: "2.0.0", error: null });

    answerDownload(null);
    await running;
    expect(store.getState().status).toBe("ready");
  });

  it.each([
    { case: "nothing newer is published", cmd: "plugin:updater|check", rejection: null, downloads: 0 },
    { case: "the check fails", cmd: "plugin:updater|check", rejection: "offline", downloads: 0 },
    { case: "the download fails", cmd: "plugin:updater|download", rejection: REFUSED, downloads: 1 },
  ])("goes back to idle, silently and without rejecting, when $case", async ({ cmd, rejection, downloads }) => {
    if (rejection === null) host.answer(cmd, null);
    else host.fail(cmd, rejection);

    await expect(store.getState().checkForUpdate()).resolves.toBeUndefined();

    // The version of an update that failed to download stays; nothing shows it.
    expect(visible()).toEqual({ status: "idle", version: downloads ? "2.0.0" : null, error: null });
    expect(host.callsTo("plugin:updater|download")).toHaveLength(downloads);
  });

  it.each(["plugin:updater|check", "plugin:updater|download"])(
    "ignores a second check while %s runs",
    async (cmd) => {
      const answer = hold(cmd);
      const first = store.getState().checkForUpdate();
      await expect.poll(() => host.callsTo(cmd)).toHaveLength(1);

      await store.getState().checkForUpdate();
      answer(cmd === "plugin:updater|check" ? UPDATE : null);
      await first;

      expect(host.callsTo("plugin:updater|check")).toHaveLength(1);
      expect(host.callsTo("plugin:updater|download")).toHaveLength(1);
      expect(store.getState().status).toBe("ready");
    },
  );
});

describe("updater-store install", () => {
  it("does nothing before an update was found", async () => {
    await store.getState().install();
    expect(updaterCalls()).toEqual([]);
    expect(visible()).toEqual({ status: "idle", version: null, error: null });
  });

  it("installs the found update, then restarts, and stays ready meanwhile", async () => {
    await readyStore();
    const answerInstall = hold("plugin:updater|install");
    const installing = store.getState().install();
    await expect.poll(() => host.callsTo("plugin:updater|install")).toHaveLength(1);
    expect(host.callsTo("plugin:process|restart")).toEqual([]);
    expect(store.getState().status).toBe("ready");

    answerInstall(null);
    await installing;

    expect(updaterCalls()).toEqual([
      { cmd: "plugin:updater|download", args: { rid: 7 } },
      { cmd: "plugin:updater|install", args: { rid: 7 } },
      { cmd: "plugin:process|restart", args: {} },
    ]);
  });

  it.each([
    { step: "the install", cmd: "plugin:updater|install", restarts: 0 },
    { step: "the restart", cmd: "plugin:process|restart", restarts: 1 },
  ])("turns a failure of $step into the error status with its own text", async ({ cmd, restarts }) => {
    await readyStore();
    host.fail(cmd, { kind: "io", message: "pkexec: Not authorized" });

    await expect(store.getState().install()).resolves.toBeUndefined();

    expect(visible()).toEqual({ status: "error", version: "2.0.0", error: INSTALL_FAILED });
    expect(host.callsTo("plugin:process|restart")).toHaveLength(restarts);
  });

  it("ignores a further install while the first waits, which then restarts as usual", async () => {
    await readyStore();
    // Like the back end: the first install waits, any other while it runs is refused.
    let answerFirst: (value?: unknown) => void = () => undefined;
    host.answer("plugin:updater|install", () =>
      host.callsTo("plugin:updater|install").length === 1
        ? new Promise((resolve) => (answerFirst = resolve))
        : Promise.reject(new Error("the update is already being installed")),
    );
    const first = store.getState().install();
    await expect.poll(() => host.callsTo("plugin:updater|install")).toHaveLength(1);
    expect(store.getState().isInstalling()).toBe(true);

    await store.getState().install();
    expect(visible()).toEqual({ status: "ready", version: "2.0.0", error: null });

    answerFirst(null);
    await first;
    expect(store.getState().isInstalling()).toBe(false);
    expect(updaterCalls()).toEqual([
      { cmd: "plugin:updater|download", args: { rid: 7 } },
      { cmd: "plugin:updater|install", args: { rid: 7 } },
      { cmd: "plugin:process|restart", args: {} },
    ]);
  });

  it("keeps the update after a failed install; the next try fetches the package the back end let go, then installs", async () => {
    await readyStore();
    host.fail("plugin:updater|install", "busy");
    await store.getState().install();
    store.getState().resetError();
    host.answer("plugin:updater|install", null);

    await store.getState().install();

    expect(updaterCalls().map((call) => call.cmd)).toEqual([
      "plugin:updater|download",
      "plugin:updater|install",
      "plugin:updater|download",
      "plugin:updater|install",
      "plugin:process|restart",
    ]);
    expect(host.callsTo("plugin:updater|install")).toEqual([{ rid: 7 }, { rid: 7 }]);
  });

  it("turns a failed fetch of the package on another try into the error status", async () => {
    await readyStore();
    host.fail("plugin:updater|download", REFUSED);

    await store.getState().install();

    expect(visible()).toEqual({ status: "error", version: "2.0.0", error: INSTALL_FAILED });
    expect(host.callsTo("plugin:updater|install")).toEqual([]);
  });
});

describe("updater-store resetError", () => {
  it("brings a failed install back to ready", async () => {
    await readyStore();
    host.fail("plugin:updater|install", "busy");
    await store.getState().install();

    store.getState().resetError();

    expect(visible()).toEqual({ status: "ready", version: "2.0.0", error: null });
  });

  it.each([
    { status: "idle", start: () => undefined },
    {
      status: "checking",
      start: () => {
        hold("plugin:updater|check");
        void store.getState().checkForUpdate();
      },
    },
  ])("shows no pill from the $status status", ({ status, start }) => {
    start();
    store.getState().resetError();
    expect(store.getState().status).toBe(status);
  });
});
