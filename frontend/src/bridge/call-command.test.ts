import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeHost, type FakeHost } from "@/test/fake-host";
import { callCommand } from "./call-command";
import { createIpcTransport } from "./ipc-transport";
import { setTransport } from "./transport";

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
});
afterEach(() => {
  setTransport(null);
});

function logLines() {
  return host.callsTo("plugin:log|log");
}

describe("callCommand", () => {
  it("sends an empty argument object when given none and resolves with the result as it came", async () => {
    const info = { name: "form.pdf", path: "/tmp/form.pdf" };
    host.answer("get_pdf_info", info);
    await expect(callCommand("get_pdf_info")).resolves.toEqual(info);
    expect(host.calls).toEqual([{ cmd: "get_pdf_info", args: {} }]);
    expect(logLines()).toEqual([]);
  });

  it.each([
    {
      name: "an unknown command (plain text)",
      cmd: "no_such_command",
      rejection: undefined,
      error: { kind: "api", message: "Command no_such_command not found" },
      line: "[no_such_command] api: Command no_such_command not found",
    },
    {
      name: "an argument the command cannot decode (plain text)",
      cmd: "update_settings",
      rejection: "invalid args `patch` for command `update_settings`: expected struct SettingsPatch",
      error: {
        kind: "api",
        message: "invalid args `patch` for command `update_settings`: expected struct SettingsPatch",
      },
      line: "[update_settings] api: invalid args `patch` for command `update_settings`: expected struct SettingsPatch",
    },
    {
      name: "a failed command (error record)",
      cmd: "submit_fill",
      rejection: { kind: "payment", message: "No credits available. Please upgrade your plan to continue." },
      error: { kind: "payment", message: "No credits available. Please upgrade your plan to continue." },
      line: "[submit_fill] payment: No credits available. Please upgrade your plan to continue.",
    },
    {
      name: "a canceled sign-in",
      cmd: "start_oauth_flow",
      rejection: { kind: "auth", message: "Sign in canceled." },
      error: { kind: "auth", message: "Sign in canceled." },
      line: "[start_oauth_flow] auth: Sign in canceled.",
    },
  ])("rejects with a record and logs one Error line for $name", async ({ cmd, rejection, error, line }) => {
    if (rejection !== undefined) host.fail(cmd, rejection);
    // The table mixes commands with and without arguments; the call's arguments do not matter here.
    const call = callCommand as (name: string) => Promise<unknown>;
    await expect(call(cmd)).rejects.toEqual(error);
    expect(logLines()).toEqual([{ level: 5, message: line }]);
  });

  it("rethrows a received error record as the same object, extra keys included", async () => {
    const record = { kind: "api", message: "Server error.", status: 503, detail: { retry: false } };
    host.fail("check_status", record);
    const caught: unknown = await callCommand("check_status", { sessionId: "s1" }).catch((error: unknown) => error);
    expect(caught).toBe(record);
    expect(caught).toEqual({ kind: "api", message: "Server error.", status: 503, detail: { retry: false } });
  });

  it.each([
    { name: "fails", reply: () => Promise.reject(new Error("log sink down")) },
    { name: "never answers", reply: () => new Promise(() => undefined) },
  ])("rejects with the command's error when the log write $name", async ({ reply }) => {
    host.answer("plugin:log|log", reply);
    host.fail("logout", { kind: "io", message: "Could not clear the session." });
    await expect(callCommand("logout")).rejects.toEqual({ kind: "io", message: "Could not clear the session." });
    expect(logLines()).toHaveLength(1);
  });

  it("turns a page without the host bridge into an api record", async () => {
    setTransport(createIpcTransport(() => undefined));
    await expect(callCommand("get_auth_status")).rejects.toEqual({
      kind: "api",
      message: "The Quillbird host bridge is not available in this page.",
    });
  });
});
