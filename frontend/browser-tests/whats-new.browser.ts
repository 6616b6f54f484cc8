import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { FakeHost } from "@/test/fake-host";
import { setUpBrowserHarness, type OpenWindow } from "./harness";
import { signedIn } from "./signed-in";

const openWindow = setUpBrowserHarness();

/** Signed in after an update: What's New is due for 1.9.0, and acknowledging records it. */
function updated(host: FakeHost) {
  let acknowledged = false;
  host.answer("check_whats_new", () => !acknowledged);
  host.answer("plugin:app|version", "1.9.0");
  host.answer("acknowledge_version", () => {
    acknowledged = true;
    return null;
  });
  const body = [
    "## Highlights",
    "",
    "Uploads are **faster**, and forms with <b>bold</b> labels now fill. See the [guide](https://quillbird.app/guide)",
    "or a [bad link](javascript:alert(1)).",
    "",
    "| Area | Change |",
    "| --- | --- |",
    "| Upload | ~~slow~~ faster |",
    "| Drive | Shared drives |",
    "",
    "- [x] Fixed the upload",
    "- [ ] Dark mode",
    "",
    "```",
    "quillbird --version",
    "```",
  ].join("\n");
  host.answer("get_release_notes", (args: Record<string, unknown>) => ({
    version: String(args.version),
    body,
    publishedAt: "2026-12-01T10:00:00Z",
  }));
}

function open(setup?: (host: FakeHost) => void): Promise<OpenWindow> {
  return openWindow({ baseSetups: [signedIn, updated], setup });
}

const dialog = (page: Page) => page.getByRole("dialog", { name: /^What's New/ });

/** The full-width "Close" button under the notes; the corner cross is the other button of that name. */
const closeButton = (page: Page) => dialog(page).getByRole("button", { name: "Close" }).filter({ hasNot: page.locator("svg") });

const CLOSE_WAYS: { way: string; close: (page: Page) => Promise<void> }[] = [
  { way: "the Close button", close: (page) => closeButton(page).click() },
  {
    way: "the corner cross",
    close: (page) => dialog(page).getByRole("button", { name: "Close" }).filter({ has: page.locator("svg") }).click(),
  },
  { way: "Escape", close: (page) => page.keyboard.press("Escape") },
  { way: "a click outside", close: (page) => page.mouse.click(8, 8) },
];

describe("What's New", () => {
  it("shows the running version's notes as Markdown after an update", async () => {
    const win = await open();

    const box = dialog(win.page);
    await box.waitFor();
    expect(await box.getByRole("heading", { level: 2, name: "What's New in v1.9.0" }).isVisible()).toBe(true);
    expect(await box.getByRole("heading", { name: "Highlights" }).isVisible()).toBe(true);
    expect(await box.getByRole("table").getByRole("row").allTextContents()).toEqual([
      "AreaChange",
      "Uploadslow faster",
      "DriveShared drives",
    ]);
    expect(await box.getByRole("checkbox").evaluateAll((boxes) => boxes.map((b) => (b as HTMLInputElement).checked))).toEqual([
      true,
      false,
    ]);
    expect(await box.getByText("forms with <b>bold</b> labels now fill", { exact: false }).isVisible()).toBe(true);
    expect(await box.getByRole("link", { name: "guide" }).getAttribute("href")).toBe("https://quillbird.app/guide");
    expect(await box.getByText("bad link").evaluate((link) => link.hasAttribute("href"))).toBe(false);
    expect(await win.callsTo("get_release_notes")).toEqual([{ version: "1.9.0" }]);
    // The dialog fits the 500-pixel window with 16 px on each side, and the notes scroll within half its height.
    expect(await box.evaluate((element) => element.getBoundingClientRect().width)).toBe(468);
    const notesHeight = await box.locator("[data-slot=scroll-area-viewport]").evaluate((e) => e.clientHeight);
    expect(notesHeight).toBeLessThanOrEqual(325);
    await win.screenshot("whats-new");
  });

  it.each(CLOSE_WAYS)("acknowledges the version when closed by $way, and stays closed", async ({ close }) => {
    const win = await open();
    await dialog(win.page).waitFor();

    await close(win.page);

    await dialog(win.page).waitFor({ state: "detached" });
    await expect.poll(() => win.callsTo("acknowledge_version")).toHaveLength(1);
    // The window is still the fill screen under it.
    expect(win.route()).toBe("/fill");
    expect(await win.page.getByText("Drag a PDF here").isVisible()).toBe(true);
  });

  it("shows nothing and fetches nothing when What's New is not due", async () => {
    const win = await open((host) => {
      host.answer("check_whats_new", false);
    });

    await win.page.getByText("Drag a PDF here").waitFor();
    await expect.poll(() => win.callsTo("check_whats_new")).toHaveLength(1);
    expect(await dialog(win.page).count()).toBe(0);
    const names = await win.commandNames();
    expect(names.filter((cmd) => cmd === "plugin:app|version" || cmd === "get_release_notes")).toEqual([]);
  });

  it.each([
    {
      state: "unavailable",
      setup: (host: FakeHost) => {
        host.fail("get_release_notes", {
          kind: "api",
          message: "Could not fetch release notes. Please check your internet connection",
        });
      },
      title: "What's New",
      text: "Release notes are not available right now",
    },
    {
      state: "empty",
      setup: (host: FakeHost) => {
        host.answer("get_release_notes", { version: "1.9.0", body: "", publishedAt: null });
      },
      title: "What's New in v1.9.0",
      text: "No release notes for this version",
    },
  ])("opens with the $state text when there are no notes to show", async ({ state, setup, title, text }) => {
    const win = await open(setup);

    const box = dialog(win.page);
    await box.getByText(text).waitFor();
    expect(await box.getByRole("heading", { level: 2 }).textContent()).toBe(title);
    await win.screenshot(`whats-new-${state}`);
    await closeButton(win.page).click();
    await expect.poll(() => win.callsTo("acknowledge_version")).toHaveLength(1);
  });

  it("scrolls the notes to a link that Tab moves to from the buttons", async () => {
    const win = await open((host) => {
      // Runs in the page: only its own names.
      const paragraphs = Array.from({ length: 30 }, (_, i) => `Change number ${String(i + 1)} of this release.`);
      const body = [...paragraphs, "Read the [full notes](https://quillbird.app/notes)."].join("\n\n");
      host.answer("get_release_notes", { version: "1.9.0", body, publishedAt: null });
    });
    const box = dialog(win.page);
    const link = box.getByRole("link", { name: "full notes" });
    await link.waitFor({ state: "attached" });
    await expect.poll(() => win.page.evaluate(() => document.activeElement?.textContent)).toBe("Close");

    // From the Close button to the corner cross, then round to the first link of the notes, their last line.
    await win.page.keyboard.press("Tab");
    await win.page.keyboard.press("Tab");

    expect(await link.evaluate((element) => element === document.activeElement)).toBe(true);
    const inView = () =>
      link.evaluate((element) => {
        const shown = element.closest("[data-slot=scroll-area-viewport]")?.getBoundingClientRect();
        const at = element.getBoundingClientRect();
        return shown !== undefined && at.top >= shown.top && at.bottom <= shown.bottom;
      });
    await expect.poll(inView).toBe(true);
    await win.screenshot("whats-new-focused-link");
  });

  it("opens only once the notes have arrived, and never without them", async () => {
    const win = await open((host) => {
      host.answer("get_release_notes", () => new Promise((resolve) => (window.__hooks.notes = resolve)));
    });

    await expect.poll(() => win.callsTo("get_release_notes")).toHaveLength(1);
    expect(await dialog(win.page).count()).toBe(0);
    await win.page.evaluate(() => {
      window.__hooks.notes?.({ version: "1.9.0", body: "Faster uploads.", publishedAt: null });
    });
    await dialog(win.page).getByText("Faster uploads.").waitFor();
  });
});
