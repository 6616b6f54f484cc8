import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeHost, type FakeHost } from "@/test/fake-host";
import {
  askDialog,
  getAppVersion,
  LogLevel,
  messageDialog,
  openFileDialog,
  openUrl,
  restartApp,
  writeLog,
} from "./plugins";
import { currentWindowLabel, setTransport } from "./transport";

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost({ windowLabel: "settings" });
});
afterEach(() => {
  setTransport(null);
});

describe("plugin wrappers", () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ["writeLog", () => writeLog(LogLevel.warn, "disk almost full"), "plugin:log|log", { level: 4, message: "disk almost full" }],
    ["getAppVersion", getAppVersion, "plugin:app|version", {}],
    [
      "askDialog",
      () => askDialog({ title: "Replace current PDF?", message: "m", kind: "warning", okLabel: "Replace", cancelLabel: "Keep" }),
      "plugin:dialog|ask",
      { title: "Replace current PDF?", message: "m", kind: "warning", okLabel: "Replace", cancelLabel: "Keep" },
    ],
    ["messageDialog", () => messageDialog({ message: "Done." }), "plugin:dialog|message", { message: "Done." }],
    [
      "openFileDialog",
      () => openFileDialog({ multiple: true, filters: [{ name: "PDF", extensions: ["pdf"] }] }),
      "plugin:dialog|open",
      { multiple: true, filters: [{ name: "PDF", extensions: ["pdf"] }] },
    ],
    ["openUrl", () => openUrl("https://example.com/pricing"), "plugin:opener|open_url", { url: "https://example.com/pricing" }],
    ["restartApp", restartApp, "plugin:process|restart", {}],
  ])("%s calls %s", async (_wrapper, call, cmd, args) => {
    host.answer(cmd, null);
    await call();
    expect(host.calls).toEqual([{ cmd, args }]);
  });

  it("passes a host refusal on unchanged and logs nothing", async () => {
    host.fail("plugin:dialog|open", "Command plugin:dialog|open not allowed by ACL");
    await expect(openFileDialog()).rejects.toBe("Command plugin:dialog|open not allowed by ACL");
    expect(host.callsTo("plugin:log|log")).toEqual([]);
  });

  it("reads the window label from the host", () => {
    expect(currentWindowLabel()).toBe("settings");
  });
});
