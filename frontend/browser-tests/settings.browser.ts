import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { FakeHost } from "@/test/fake-host";
import { setUpBrowserHarness, type OpenWindow } from "./harness";

const openWindow = setUpBrowserHarness();

/** The settings window's back end, with Drive not connected and nothing held back. */
function settingsHost(host: FakeHost) {
  host.answer("apply_settings", { alwaysOnTop: false, finderQuickAction: false });
  host.answer("update_settings", (args: Record<string, unknown>) => ({
    alwaysOnTop: (args.patch as { alwaysOnTop: boolean }).alwaysOnTop,
    finderQuickAction: false,
  }));
  host.answer("plugin:app|version", "1.9.0");
  host.answer("get_google_drive_status", { connected: false, email: null });
  host.answer("disconnect_google_drive", null);
  host.answer("acknowledge_version", null);
  host.answer("get_release_notes", (args: Record<string, unknown>) => ({
    version: String(args.version),
    body: "Uploads are **faster**.",
    publishedAt: null,
  }));
}

/** Connected as ada; a connect answers only when the test finishes or fails it, and Cancel fails it as the back end does. */
function heldConnect(host: FakeHost) {
  host.answer(
    "connect_google_drive",
    () =>
      new Promise((resolve, reject) => {
        window.__hooks.connected = resolve;
        window.__hooks.connectFailed = reject;
      }),
  );
  host.answer("cancel_google_drive_connect", () => {
    window.__hooks.connectFailed?.({ kind: "integration", message: "Google Drive connection canceled." });
    return null;
  });
}

function open(setup?: (host: FakeHost) => void, fakeClock = false): Promise<OpenWindow> {
  return openWindow({
    windowLabel: "settings",
    viewport: { width: 480, height: 460 },
    baseSetups: [settingsHost, heldConnect],
    setup,
    fakeClock,
  });
}

const section = (page: Page, name: string) => page.getByRole("region", { name });
const driveRow = (page: Page) => section(page, "Integrations");
const alwaysOnTop = (page: Page) => page.getByRole("switch", { name: "Always on top" });
const whatsNewDialog = (page: Page) => page.getByRole("dialog", { name: /^What's New/ });

async function driveButtons(page: Page): Promise<string[]> {
  return driveRow(page).getByRole("button").allTextContents();
}

async function hook(win: OpenWindow, name: string, value?: unknown) {
  await win.page.evaluate(({ name, value }) => window.__hooks[name]?.(value), { name, value });
}

describe("settings window", () => {
  it("shows General, Integrations and About with the stored setting, Drive's status and the version", async () => {
    const win = await open((host) => {
      host.answer("apply_settings", { alwaysOnTop: true, finderQuickAction: false });
    });

    await expect.poll(() => alwaysOnTop(win.page).getAttribute("aria-checked")).toBe("true");
    const headings = await win.page.getByRole("heading", { level: 2 }).allTextContents();
    expect(headings).toEqual(["General", "Integrations", "About"]);
    expect(await alwaysOnTop(win.page).getAttribute("id")).toBe("always-on-top");
    expect(await win.page.getByText("Keep this window above all others").isVisible()).toBe(true);
    await driveRow(win.page).getByText("Not connected").waitFor();
    expect(await driveButtons(win.page)).toEqual(["Connect"]);
    const about = section(win.page, "About");
    await about.getByText("1.9.0").waitFor();
    expect(await about.getByText("2026-06-03").isVisible()).toBe(true);
    // The three sections fit the window: nothing to scroll.
    const column = win.page.locator("main");
    expect(await column.evaluate((main) => main.scrollHeight - main.clientHeight)).toBe(0);
    // Nothing here asks for the sign-in.
    expect(await win.commandNames()).not.toContain("get_auth_status");
    expect(await win.callsTo("apply_settings")).toHaveLength(1);
    await win.screenshot("settings");
  });

  it("shows the switch off until the stored settings arrive, and the version as - until it is known", async () => {
    const win = await open((host) => {
      host.answer("apply_settings", () => new Promise((resolve) => (window.__hooks.settings = resolve)));
      host.answer("plugin:app|version", () => new Promise((resolve) => (window.__hooks.version = resolve)));
    });
    const about = section(win.page, "About");

    await about.getByText("-", { exact: true }).waitFor();
    expect(await alwaysOnTop(win.page).getAttribute("aria-checked")).toBe("false");
    // "What's New" does nothing before the version is known.
    await about.getByRole("button", { name: "What's New" }).click();
    expect(await win.callsTo("get_release_notes")).toEqual([]);
    expect(await whatsNewDialog(win.page).count()).toBe(0);

    await hook(win, "settings", { alwaysOnTop: true, finderQuickAction: false });
    await hook(win, "version", "1.9.0");

    await expect.poll(() => alwaysOnTop(win.page).getAttribute("aria-checked")).toBe("true");
    await about.getByText("1.9.0").waitFor();
  });

  it("moves the switch when the back end answers, not on the click, and keeps it on a failure with a toast", async () => {
    const win = await open((host) => {
      host.answer("update_settings", () => new Promise((resolve) => (window.__hooks.updated = resolve)));
    });
    const toggle = alwaysOnTop(win.page);
    await expect.poll(() => win.callsTo("apply_settings")).toHaveLength(1);

    await toggle.click();
    await expect.poll(() => win.callsTo("update_settings")).toEqual([{ patch: { alwaysOnTop: true } }]);
    expect(await toggle.getAttribute("aria-checked")).toBe("false");
    await hook(win, "updated", { alwaysOnTop: true, finderQuickAction: false });
    await expect.poll(() => toggle.getAttribute("aria-checked")).toBe("true");

    await win.page.evaluate(() => {
      window.__fakeHost.fail("update_settings", { kind: "io", message: "Could not save settings." });
    });
    await toggle.click();
    await win.page.getByText("Could not update settings. Please try again.").waitFor();
    expect(await toggle.getAttribute("aria-checked")).toBe("true");
    await win.screenshot("settings-update-failed");
  });
});

describe("settings window's Google Drive row", () => {
  it("connects: Connecting... for a second, then Cancel, then the account's e-mail with Disconnect", async () => {
    const win = await open(undefined, true);
    const row = driveRow(win.page);
    await row.getByRole("button", { name: "Connect" }).click();

    await row.getByText("Waiting for Google sign in...").waitFor();
    const connecting = row.getByRole("button", { name: "Connecting..." });
    expect(await connecting.isDisabled()).toBe(true);
    await win.page.clock.runFor(999);
    expect(await driveButtons(win.page)).toEqual(["Connecting..."]);
    await win.screenshot("settings-drive-connecting");
    await win.page.clock.runFor(1);
    await row.getByRole("button", { name: "Cancel" }).waitFor();
    expect(await row.getByText("Waiting for Google sign in...").isVisible()).toBe(true);
    await win.screenshot("settings-drive-cancel-offered");

    await hook(win, "connected", { connected: true, email: "ada@example.com" });

    await row.getByText("ada@example.com").waitFor();
    expect(await driveButtons(win.page)).toEqual(["Disconnect"]);
    expect(await win.callsTo("connect_google_drive")).toEqual([{}]);
    await win.screenshot("settings-drive-connected");

    await row.getByRole("button", { name: "Disconnect" }).click();
    await row.getByText("Not connected").waitFor();
    expect(await driveButtons(win.page)).toEqual(["Connect"]);
    expect(await win.callsTo("disconnect_google_drive")).toEqual([{}]);
  });

  it("returns to Not connected without an error line when the connect is canceled", async () => {
    const win = await open(undefined, true);
    const row = driveRow(win.page);
    await row.getByRole("button", { name: "Connect" }).click();
    await win.page.clock.runFor(1000);

    await row.getByRole("button", { name: "Cancel" }).click();

    await row.getByRole("button", { name: "Connect" }).waitFor();
    expect(await win.callsTo("cancel_google_drive_connect")).toEqual([{}]);
    expect(await row.getByText("Not connected").isVisible()).toBe(true);
    expect(await row.getByText("Google Drive connection canceled.").count()).toBe(0);
    // Only in the log.
    expect(await win.callsTo("plugin:log|log")).toContainEqual({
      level: 5,
      message: "[connect_google_drive] integration: Google Drive connection canceled.",
    });
  });

  it.each([
    {
      failure: "its message",
      rejection: { kind: "integration", message: "Could not verify your Google account. Please try again." },
      shown: "Could not verify your Google account. Please try again.",
    },
    {
      failure: "the fallback when it has no message",
      rejection: { kind: "integration", message: "" },
      shown: "Could not connect Google Drive. Please try again.",
    },
  ])("shows a failed connect's error under the title ($failure) until the next connect", async ({ rejection, shown }) => {
    const win = await open();
    const row = driveRow(win.page);
    await row.getByRole("button", { name: "Connect" }).click();
    await expect.poll(() => win.callsTo("connect_google_drive")).toHaveLength(1);

    await hook(win, "connectFailed", rejection);

    const errorLine = row.getByText(shown);
    await errorLine.waitFor();
    expect(await errorLine.evaluate((line) => getComputedStyle(line).color)).toBe("oklch(0.577 0.245 27.325)");
    expect(await driveButtons(win.page)).toEqual(["Connect"]);
    await win.screenshot("settings-drive-error");

    await row.getByRole("button", { name: "Connect" }).click();
    await row.getByText("Waiting for Google sign in...").waitFor();
    expect(await errorLine.count()).toBe(0);
  });

  it("offers no button while the status is unknown, and none after reading it failed", async () => {
    const win = await open((host) => {
      host.fail("get_google_drive_status", { kind: "integration", message: "Could not read the Google Drive status." });
    });

    const row = driveRow(win.page);
    await expect.poll(() => win.callsTo("plugin:log|log")).toHaveLength(1);
    expect(await row.getByText("Not connected").isVisible()).toBe(true);
    expect(await driveButtons(win.page)).toEqual([]);
  });

  it("flips to Not connected when Drive access is revoked, and ignores other services", async () => {
    const win = await open((host) => {
      host.answer("get_google_drive_status", { connected: true, email: "ada@example.com" });
    });
    const row = driveRow(win.page);
    await row.getByText("ada@example.com").waitFor();
    await expect.poll(() => win.page.evaluate(() => window.__fakeHost.listenerCount("google-integration-disconnected"))).toBe(1);

    await win.page.evaluate(() => {
      window.__fakeHost.emit("google-integration-disconnected", "Gmail");
    });
    await win.page.evaluate(() => {
      window.__fakeHost.emit("google-integration-disconnected", "Google Drive");
    });

    await row.getByText("Not connected").waitFor();
    expect(await driveButtons(win.page)).toEqual(["Connect"]);
  });

  it("stays connected when disconnecting fails", async () => {
    const win = await open((host) => {
      host.answer("get_google_drive_status", { connected: true, email: "ada@example.com" });
      host.fail("disconnect_google_drive", { kind: "io", message: "Could not remove the Google Drive tokens." });
    });
    const row = driveRow(win.page);

    await row.getByRole("button", { name: "Disconnect" }).click();

    await expect.poll(() => win.callsTo("plugin:log|log")).toHaveLength(1);
    expect(await row.getByText("ada@example.com").isVisible()).toBe(true);
    expect(await driveButtons(win.page)).toEqual(["Disconnect"]);
  });
});

describe("settings window's What's New", () => {
  it("opens the running version's notes in this window, and closing them acknowledges the version", async () => {
    const win = await open();
    await section(win.page, "About").getByText("1.9.0").waitFor();

    await section(win.page, "About").getByRole("button", { name: "What's New" }).click();

    const dialog = whatsNewDialog(win.page);
    await dialog.getByText("faster", { exact: false }).waitFor();
    expect(await dialog.getByRole("heading", { name: "What's New in v1.9.0" }).isVisible()).toBe(true);
    expect(await win.callsTo("get_release_notes")).toEqual([{ version: "1.9.0" }]);
    await win.screenshot("settings-whats-new");

    await win.page.keyboard.press("Escape");

    await dialog.waitFor({ state: "detached" });
    await expect.poll(() => win.callsTo("acknowledge_version")).toHaveLength(1);
  });

  it("opens with the unavailable text when the notes cannot be fetched", async () => {
    const win = await open((host) => {
      host.fail("get_release_notes", { kind: "api", message: "Could not fetch release notes" });
    });
    await section(win.page, "About").getByText("1.9.0").waitFor();

    await section(win.page, "About").getByRole("button", { name: "What's New" }).click();

    await whatsNewDialog(win.page).getByText("Release notes are not available right now").waitFor();
  });
});
