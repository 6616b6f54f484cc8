import { describe, expect, it } from "vitest";
import { setUpBrowserHarness, type OpenWindow } from "./harness";

const open = setUpBrowserHarness();

const signInButton = (win: OpenWindow) => win.page.getByRole("button", { name: "Sign in with browser" });
const WAITING_TEXT = "Waiting for sign in via browser...";
const BANNER_TEXT = "Your session expired. Please sign in again.";

describe("main window start", () => {
  it("lands on the sign-in screen without a stored session", async () => {
    const win = await open({
      setup: (host) => {
        host.answer("get_auth_status", false);
      },
    });

    await signInButton(win).waitFor();
    expect(win.route()).toBe("/auth");
    expect(await win.page.getByRole("heading", { name: "Quillbird" }).isVisible()).toBe(true);
    expect(await win.page.getByText("AI-powered PDF form filling").isVisible()).toBe(true);
    expect(await win.page.getByText("Welcome", { exact: true }).isVisible()).toBe(true);
    expect(await win.page.getByText("Drop any PDF - AI does the rest").isVisible()).toBe(true);
    expect(await win.page.getByRole("alert").count()).toBe(0);
    const logo = win.page.getByRole("img", { name: "Quillbird" });
    expect(await logo.evaluate((image: HTMLImageElement) => image.complete && image.naturalWidth > 0)).toBe(true);
    expect(await win.callsTo("get_auth_status")).toHaveLength(1);
    await win.screenshot("sign-in");
  });

  it("draws the sign-in screen without loading the signed-in screens' or the settings window's scripts", async () => {
    const win = await open({
      setup: (host) => {
        host.answer("get_auth_status", false);
      },
    });

    await signInButton(win).waitFor();
    const scripts = await win.page.evaluate(() =>
      performance
        .getEntriesByType("resource")
        .map((entry) => new URL(entry.name).pathname)
        .filter((name) => name.endsWith(".js")),
    );
    expect(scripts.filter((name) => /\/(main-layout|fill-screen|settings-view)-/.test(name))).toEqual([]);
  });

  it("shows the session-expired banner when the sign-in check gives the session up", async () => {
    const win = await open({
      setup: (host) => {
        // As the back end does: the event goes out while the check is still answering.
        host.answer("get_auth_status", () => {
          host.emit("session-expired");
          return false;
        });
      },
    });

    const banner = win.page.getByRole("alert");
    await banner.waitFor();
    expect(await banner.textContent()).toBe(BANNER_TEXT);
    await signInButton(win).waitFor();
    await win.screenshot("sign-in-session-expired");

    await win.page.getByRole("button", { name: "Dismiss" }).click();
    await banner.waitFor({ state: "detached" });

    await win.page.evaluate(() => {
      window.__fakeHost.emit("session-expired");
    });
    await banner.waitFor();
  });

  it("shows the recovery screen when the sign-in check fails, and signs out and restarts from it", async () => {
    const win = await open({
      setup: (host) => {
        host.fail("get_auth_status", { kind: "auth", message: "Session expired. Please sign in again." });
        host.answer("logout", null);
        host.answer("plugin:process|restart", () => new Promise(() => undefined));
      },
    });

    await win.page.getByRole("heading", { name: "Something needs your attention" }).waitFor();
    expect(await win.page.getByText("We could not load your session. Sign out and start fresh.").isVisible()).toBe(true);
    // The same words for every failure: the failure's own message stays in the log.
    expect(await win.page.getByText("Session expired. Please sign in again.").count()).toBe(0);
    const recover = win.page.getByRole("button", { name: "Sign out and try again" });
    await win.screenshot("route-error");

    await recover.click();

    await expect.poll(() => recover.isDisabled()).toBe(true);
    expect((await win.commandNames()).filter((cmd) => cmd === "logout" || cmd === "plugin:process|restart")).toEqual([
      "logout",
      "plugin:process|restart",
    ]);
  });
});

describe("sign-in screen", () => {
  it("goes to the fill screen after a successful sign-in, waiting with a Cancel meanwhile", async () => {
    const win = await open({
      setup: (host) => {
        let signedIn = false;
        host.answer("get_auth_status", () => signedIn);
        host.answer(
          "start_oauth_flow",
          () =>
            new Promise((resolve) => {
              window.__hooks.finishSignIn = () => {
                signedIn = true;
                resolve(null);
              };
            }),
        );
      },
    });

    await signInButton(win).click();
    await win.page.getByText(WAITING_TEXT).waitFor();
    expect(await win.page.getByRole("button", { name: "Cancel" }).isVisible()).toBe(true);
    expect(await signInButton(win).count()).toBe(0);
    await win.screenshot("sign-in-waiting");

    await win.page.evaluate(() => {
      window.__hooks.finishSignIn?.();
    });

    await expect.poll(() => win.route()).toBe("/fill");
    await win.page.getByRole("img", { name: "Quillbird" }).waitFor();
    // The route changes a moment before the sign-in screen goes.
    await expect.poll(() => signInButton(win).count()).toBe(0);
    expect(await win.callsTo("get_auth_status")).toHaveLength(2);
    await win.screenshot("fill");
  });

  it("returns to its idle look without an error line when the wait is canceled", async () => {
    const win = await open({
      setup: (host) => {
        host.answer("get_auth_status", false);
        let failSignIn: ((reason: unknown) => void) | null = null;
        host.answer(
          "start_oauth_flow",
          () =>
            new Promise((_resolve, reject) => {
              failSignIn = reject;
            }),
        );
        host.answer("cancel_oauth_flow", () => {
          failSignIn?.({ kind: "auth", message: "Sign in canceled." });
          return null;
        });
      },
    });

    await signInButton(win).click();
    await win.page.getByRole("button", { name: "Cancel" }).click();

    await signInButton(win).waitFor();
    expect(await win.page.getByText(WAITING_TEXT).count()).toBe(0);
    expect(await win.page.getByText("Sign in canceled.").count()).toBe(0);
    expect(win.route()).toBe("/auth");
    // Hidden from the screen, not from the log.
    expect(await win.callsTo("plugin:log|log")).toContainEqual({
      level: 5,
      message: "[start_oauth_flow] auth: Sign in canceled.",
    });
  });

  it("shows a failed sign-in's message under the button and clears it when the user starts again", async () => {
    const win = await open({
      setup: (host) => {
        host.answer("get_auth_status", false);
        host.fail("start_oauth_flow", { kind: "auth", message: "Sign in timed out. Please try again." });
      },
    });
    const errorLine = win.page.getByText("Sign in timed out. Please try again.");

    await signInButton(win).click();
    await errorLine.waitFor();
    await signInButton(win).waitFor();
    await win.screenshot("sign-in-error");

    await win.page.evaluate(() => {
      window.__fakeHost.answer("start_oauth_flow", () => new Promise(() => undefined));
    });
    await signInButton(win).click();
    await win.page.getByText(WAITING_TEXT).waitFor();
    expect(await errorLine.count()).toBe(0);
  });
});

describe("settings window", () => {
  it("draws neither the sign-in screen nor the routes, and asks nothing about the sign-in", async () => {
    const win = await open({ windowLabel: "settings" });

    await win.page.locator("#root > main").waitFor({ state: "attached" });
    expect(await signInButton(win).count()).toBe(0);
    await win.page.evaluate(() => {
      window.__fakeHost.emit("session-expired");
    });
    expect(await win.page.getByRole("alert").count()).toBe(0);
    expect(await win.commandNames()).not.toContain("get_auth_status");
    const listened = (await win.callsTo("plugin:event|listen")).map((call) => call.event);
    expect(listened).not.toContain("session-expired");
  });
});
