import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { FakeHost } from "@/test/fake-host";
import { setUpBrowserHarness, type OpenWindow } from "./harness";
import { holdable, signedIn, withPdf } from "./signed-in";

const openWindow = setUpBrowserHarness();

const INSTALL_FAILED = "Something went wrong while installing the update. Please try again.";
const UPDATER = ["plugin:updater|check", "plugin:updater|download", "plugin:updater|install", "plugin:process|restart"];

/** The release host offers 2.0.0; its download verifies and installing it works. */
function updatePublished(host: FakeHost) {
  host.answer("plugin:updater|check", { rid: 3, version: "2.0.0", currentVersion: "1.9.0" });
  host.answer("plugin:updater|download", null);
  host.answer("plugin:updater|install", null);
  // A restart that works ends the page: its answer never comes.
  host.answer("plugin:process|restart", () => new Promise(() => undefined));
  host.answer("plugin:dialog|message", null);
}

function open(...setups: ((host: FakeHost) => void)[]): Promise<OpenWindow> {
  return openWindow({ baseSetups: [signedIn, holdable, updatePublished, ...setups] });
}

const pill = (page: Page) => page.getByRole("button", { name: "Update", exact: true });

async function updaterCalls(win: OpenWindow) {
  const names = await win.commandNames();
  return names.filter((cmd) => UPDATER.includes(cmd) || cmd.startsWith("plugin:dialog|"));
}

describe("update pill", () => {
  it("appears in the header, before the user menu, once the update is downloaded", async () => {
    const win = await open();

    await pill(win.page).waitFor();
    expect(await win.callsTo("plugin:updater|check")).toEqual([{}]);
    expect(await win.callsTo("plugin:updater|download")).toEqual([{ rid: 3 }]);
    const look = await pill(win.page).evaluate((button) => {
      const style = getComputedStyle(button);
      return {
        height: button.getBoundingClientRect().height,
        fullyRounded: parseFloat(style.borderTopLeftRadius) >= button.getBoundingClientRect().height / 2,
        color: style.color,
        background: style.backgroundColor,
        next: button.nextElementSibling?.getAttribute("aria-label"),
      };
    });
    expect(look).toEqual({
      height: 32,
      fullyRounded: true,
      color: "rgb(255, 255, 255)",
      background: "oklch(0.627 0.194 149.214)",
      next: "User menu",
    });
    await win.screenshot("update-pill");

    await pill(win.page).hover();
    await expect
      .poll(() => pill(win.page).evaluate((button) => getComputedStyle(button).backgroundColor))
      .toBe("oklch(0.527 0.154 150.069)");
  });

  it("stays away while the update downloads", async () => {
    const win = await open((host) => {
      window.__hold(host, "plugin:updater|download");
    });

    await expect.poll(() => win.callsTo("plugin:updater|download")).toHaveLength(1);
    await win.page.getByText("Drag a PDF here").waitFor();
    expect(await pill(win.page).count()).toBe(0);

    await win.page.evaluate(() => {
      window.__hooks["plugin:updater|download"]?.(null);
    });
    await pill(win.page).waitFor();
  });

  it.each([
    {
      case: "nothing newer is published",
      setup: (host: FakeHost) => {
        host.answer("plugin:updater|check", null);
      },
      downloads: 0,
    },
    {
      case: "the check fails (offline)",
      setup: (host: FakeHost) => {
        host.fail("plugin:updater|check", "error sending request for url");
      },
      downloads: 0,
    },
    {
      case: "the download does not verify",
      setup: (host: FakeHost) => {
        host.fail("plugin:updater|download", "the signature verification failed");
      },
      downloads: 1,
    },
  ])("never shows, and says nothing, when $case", async ({ setup, downloads }) => {
    const win = await open(setup);

    await win.page.getByText("Drag a PDF here").waitFor();
    await expect.poll(() => win.callsTo("plugin:updater|check")).toHaveLength(1);
    await expect.poll(() => win.callsTo("plugin:updater|download")).toHaveLength(downloads);
    expect(await pill(win.page).count()).toBe(0);
    expect(await updaterCalls(win)).toEqual(["plugin:updater|check", ...Array<string>(downloads).fill("plugin:updater|download")]);
    expect(await win.page.locator("[data-sonner-toast]").count()).toBe(0);
  });

  it("is in the header after signing in when the update got ready on the sign-in screen", async () => {
    const win = await open((host) => {
      let signedInYet = false;
      host.answer("get_auth_status", () => signedInYet);
      host.answer("start_oauth_flow", () => {
        signedInYet = true;
        return null;
      });
    });

    await win.page.getByRole("button", { name: "Sign in with browser" }).waitFor();
    await expect.poll(() => win.callsTo("plugin:updater|download")).toHaveLength(1);
    await win.page.getByRole("button", { name: "Sign in with browser" }).click();

    await pill(win.page).waitFor();
    expect(win.route()).toBe("/fill");
    expect(await win.callsTo("plugin:updater|check")).toHaveLength(1);
  });

  it("is not looked for in the settings window", async () => {
    const win = await openWindow({
      windowLabel: "settings",
      baseSetups: [updatePublished],
      setup: (host) => {
        host.answer("apply_settings", { alwaysOnTop: false, finderQuickAction: false });
        host.answer("plugin:app|version", "1.9.0");
        host.answer("get_google_drive_status", { connected: false, email: null });
      },
    });

    await win.page.getByText("Not connected").waitFor();
    await win.page.getByText("1.9.0").waitFor();
    expect(await updaterCalls(win)).toEqual([]);
  });
});

describe("installing from the pill", () => {
  it("installs and restarts at once when no PDF is loaded", async () => {
    const win = await open();

    await pill(win.page).click();

    await expect.poll(() => updaterCalls(win)).toEqual([
      "plugin:updater|check",
      "plugin:updater|download",
      "plugin:updater|download",
      "plugin:updater|install",
      "plugin:process|restart",
    ]);
    expect(await win.callsTo("plugin:updater|install")).toEqual([{ rid: 3 }]);
    // The pill stays while the application goes down.
    expect(await pill(win.page).isVisible()).toBe(true);
  });

  it.each([
    { answer: "Cancel", confirmed: false, then: [] },
    {
      answer: "Restart now",
      confirmed: true,
      then: ["plugin:updater|download", "plugin:updater|install", "plugin:process|restart"],
    },
  ])("asks first when a PDF is loaded; $answer", async ({ confirmed, then }) => {
    const win = await open(withPdf, (host) => {
      window.__hold(host, "plugin:dialog|ask");
    });
    await win.page.getByText("tax.pdf").waitFor();

    await pill(win.page).click();
    await expect.poll(() => win.callsTo("plugin:dialog|ask")).toEqual([
      {
        title: "Install update?",
        message: "The app will restart to apply the update. Your current form selection will be lost.",
        okLabel: "Restart now",
        cancelLabel: "Cancel",
      },
    ]);
    expect(await win.callsTo("plugin:updater|install")).toEqual([]);
    await win.page.evaluate((answer) => {
      window.__hooks["plugin:dialog|ask"]?.(answer);
    }, confirmed);

    const expected = ["plugin:updater|check", "plugin:updater|download", "plugin:dialog|ask", ...then];
    await expect.poll(() => updaterCalls(win)).toEqual(expected);
    expect(await pill(win.page).isVisible()).toBe(true);
    expect(await win.page.getByText("tax.pdf").isVisible()).toBe(true);
  });

  it("reports a failed install, brings the pill back once the report is closed, and tries again from it", async () => {
    const win = await open((host) => {
      host.fail("plugin:updater|install", { kind: "io", message: "pkexec: Request dismissed" });
      window.__hold(host, "plugin:dialog|message");
    });

    await pill(win.page).click();

    await expect.poll(() => win.callsTo("plugin:dialog|message")).toEqual([{ title: "Update failed", message: INSTALL_FAILED }]);
    // The report is the host's own dialog; behind it the pill is gone until it is closed.
    expect(await pill(win.page).count()).toBe(0);
    expect(await win.page.getByText("pkexec", { exact: false }).count()).toBe(0);
    await win.screenshot("update-failed-behind-dialog");

    await win.page.evaluate(() => {
      window.__hooks["plugin:dialog|message"]?.(null);
    });
    await pill(win.page).waitFor();
    await win.screenshot("update-pill-after-failure");

    await win.page.evaluate(() => {
      window.__fakeHost.answer("plugin:updater|install", null);
    });
    await pill(win.page).click();
    await expect.poll(() => win.callsTo("plugin:updater|install")).toEqual([{ rid: 3 }, { rid: 3 }]);
    await expect.poll(() => win.callsTo("plugin:process|restart")).toHaveLength(1);
  });

  it("reports a restart that fails after the install came back", async () => {
    const win = await open((host) => {
      host.fail("plugin:process|restart", "Command plugin:process|restart not allowed by ACL");
    });

    await pill(win.page).click();

    await expect.poll(() => win.callsTo("plugin:dialog|message")).toEqual([{ title: "Update failed", message: INSTALL_FAILED }]);
    await pill(win.page).waitFor();
  });
});
