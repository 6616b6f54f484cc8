import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setTransport } from "@/bridge/transport";
import { installFakeHost, type FakeHost } from "@/test/fake-host";
import { useSettingsStore } from "./settings-store";
import { useUserStore } from "./user-store";

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  useUserStore.getState().reset();
  useSettingsStore.getState().reset();
});
afterEach(() => {
  setTransport(null);
});

describe("user-store", () => {
  it.each([
    { name: "a lower-case name", account: { name: "ada Lovelace", email: "ada@example.com" }, initial: "A" },
    { name: "an empty name", account: { name: "", email: "x@example.com" }, initial: "" },
    // Outside the basic plane: one code point, two UTF-16 units.
    { name: "a name starting with a Deseret letter", account: { name: "\u{10428}ee", email: "d@example.com" }, initial: "\u{10400}" },
    { name: "a name starting with an emoji", account: { name: "\u{1F600} Joy", email: "j@example.com" }, initial: "\u{1F600}" },
  ])("loads $name", async ({ account, initial }) => {
    host.answer("get_account_me", account);
    const loading = useUserStore.getState().fetch();
    expect(useUserStore.getState().status).toBe("loading");
    await loading;
    expect(useUserStore.getState()).toMatchObject({ ...account, initial, status: "loaded" });
  });

  it("keeps what it had on a failed load, and reset makes it loadable again", async () => {
    host.answer("get_account_me", { name: "Ada", email: "ada@example.com" });
    await useUserStore.getState().fetch();
    host.fail("get_account_me", { kind: "api", message: "Could not load the account." });
    await useUserStore.getState().fetch();
    expect(useUserStore.getState()).toMatchObject({ name: "Ada", initial: "A", status: "error" });

    useUserStore.getState().reset();
    expect(useUserStore.getState()).toMatchObject({ name: null, email: null, initial: null, status: "idle" });
  });
});

describe("settings-store", () => {
  it("applies the stored settings, keeps its value on failures, and resets", async () => {
    host.answer("apply_settings", { alwaysOnTop: true, finderQuickAction: false });
    await useSettingsStore.getState().fetch();
    expect(useSettingsStore.getState()).toMatchObject({ alwaysOnTop: true, status: "loaded" });

    host.fail("update_settings", { kind: "io", message: "disk full" });
    await useSettingsStore.getState().update({ alwaysOnTop: false });
    expect(useSettingsStore.getState()).toMatchObject({ alwaysOnTop: true, status: "loaded" });
    host.answer("update_settings", { alwaysOnTop: false, finderQuickAction: false });
    await useSettingsStore.getState().update({ alwaysOnTop: false });
    expect(host.callsTo("update_settings").at(-1)).toEqual({ patch: { alwaysOnTop: false } });
    expect(useSettingsStore.getState().alwaysOnTop).toBe(false);

    host.fail("apply_settings", "Command apply_settings not found");
    useSettingsStore.getState().reset();
    await useSettingsStore.getState().fetch();
    expect(useSettingsStore.getState()).toMatchObject({ alwaysOnTop: false, status: "error" });
  });
});

describe.each([
  {
    store: "user-store",
    command: "get_account_me",
    answer: { name: "Ada", email: "ada@example.com" },
    state: () => useUserStore.getState(),
  },
  {
    store: "settings-store",
    command: "apply_settings",
    answer: { alwaysOnTop: true, finderQuickAction: false },
    state: () => useSettingsStore.getState(),
  },
])("$store across a sign-out", ({ command, answer, state }) => {
  it.each([
    {
      outcome: "an answer",
      settle: (finish: Deferred) => {
        finish.resolve(answer);
      },
    },
    {
      outcome: "a failure",
      settle: (finish: Deferred) => {
        finish.reject({ kind: "auth", message: "Session expired." });
      },
    },
  ])("drops $outcome that arrives after a reset, so the next sign-in loads again", async ({ settle }) => {
    const finish = deferred();
    host.answer(command, () => finish.promise);
    const loading = state().fetch();
    state().reset();
    settle(finish);
    await loading;
    expect(state().status).toBe("idle");
  });
});

interface Deferred {
  promise: Promise<unknown>;
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

function deferred(): Deferred {
  let resolve!: (value: unknown) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}
