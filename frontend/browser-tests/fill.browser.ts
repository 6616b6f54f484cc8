import { describe, expect, it } from "vitest";
import type { Locator } from "playwright-core";
import type { FakeHost } from "@/test/fake-host";
import { setUpBrowserHarness, type OpenWindow, type Scenario } from "./harness";
import { signedIn, withPdf } from "./signed-in";

const openWindow = setUpBrowserHarness();

function open(scenario: Scenario & { pdfLoaded?: boolean }) {
  return openWindow({ ...scenario, baseSetups: scenario.pdfLoaded ? [signedIn, withPdf] : [signedIn] });
}

const fillButton = (win: OpenWindow) => win.page.getByRole("button", { name: "Fill out form with AI" });

async function emitDrag(win: OpenWindow, kind: "enter" | "over" | "drop" | "leave", paths: string[] = []) {
  await win.page.evaluate(
    ({ kind, paths }) => {
      window.__fakeHost.emit(`quillbird://drag-${kind}`, kind === "leave" ? {} : { paths, position: { x: 10, y: 10 } });
    },
    { kind, paths },
  );
}

/** Lets the page's fill loop take its next waits of `ms`. */
async function advance(win: OpenWindow, ms: number) {
  await win.page.clock.runFor(ms);
}

describe("main layout", () => {
  it("shows the empty state with every way in, and the user menu with its actions and sign-out", async () => {
    const win = await open({});

    await win.page.getByText("Drag a PDF here").waitFor();
    for (const text of ["works with attachments from Gmail and any browser", "or import from", "Open With → Quillbird Desktop"]) {
      expect(await win.page.getByText(text).isVisible()).toBe(true);
    }
    // This browser runs on Linux, as the program's web view does here.
    expect(await win.page.getByText("You can also right-click any PDF in your file manager and choose").isVisible()).toBe(true);
    await win.screenshot("fill-empty");

    await win.page.getByRole("button", { name: "Google Drive", exact: true }).hover();
    await win.page.getByRole("tooltip").getByText("Opens Settings to connect").waitFor();
    await win.screenshot("fill-empty-drive-tooltip");
    await win.page.getByRole("button", { name: "Google Drive", exact: true }).click();
    await expect.poll(() => win.callsTo("open_settings_window")).toHaveLength(1);
    // Drive's button acts alone: no file dialog behind it.
    expect(await win.callsTo("plugin:dialog|open")).toHaveLength(0);

    await win.page.keyboard.press("Control+Comma");
    await expect.poll(() => win.callsTo("open_settings_window")).toHaveLength(2);

    const trigger = win.page.getByRole("button", { name: "User menu" });
    expect(await trigger.textContent()).toBe("A");
    await trigger.click();
    const menu = win.page.getByRole("dialog");
    await menu.getByText("ada@example.com").waitFor();
    expect(await menu.getByText("ada Lovelace").isVisible()).toBe(true);
    expect(await menu.getByRole("button", { name: /Settings/ }).textContent()).toBe("SettingsCtrl+,");
    const items = await menu.getByRole("button").allTextContents();
    expect(items).toEqual(["SettingsCtrl+,", "Switch workspace", "Sign out"]);
    await win.screenshot("user-menu");

    await menu.getByRole("button", { name: "Switch workspace" }).click();
    expect(await win.callsTo("plugin:opener|open_url")).toEqual([{ url: "https://quillbird.app/settings/organization/workspaces" }]);
    expect(await menu.isVisible()).toBe(true);

    await menu.getByRole("button", { name: /Settings/ }).click();
    await menu.waitFor({ state: "detached" });
    await expect.poll(() => win.callsTo("open_settings_window")).toHaveLength(3);

    await trigger.click();
    await win.page.getByRole("button", { name: "Sign out" }).click();
    await expect.poll(() => win.route()).toBe("/auth");
    expect(await win.callsTo("logout")).toHaveLength(1);
    // Signed out, the shortcut does nothing.
    await win.page.keyboard.press("Control+Comma");
    expect(await win.callsTo("open_settings_window")).toHaveLength(3);
  });

  it("loads the account and the settings again and asks about What's New again after signing out and in", async () => {
    const win = await open({
      setup: (host) => {
        // As the back end: signed out, the account and the settings answer "Session expired".
        let signedIn = true;
        const expired = { kind: "auth", message: "Session expired. Please sign in again." };
        const whileSignedIn = (value: unknown) => () => {
          // eslint-disable-next-line @typescript-eslint/only-throw-error -- the host rejects with an error record
          if (!signedIn) throw expired;
          return value;
        };
        host.answer("get_auth_status", () => signedIn);
        host.answer("logout", () => {
          signedIn = false;
          return null;
        });
        host.answer("start_oauth_flow", () => {
          signedIn = true;
          return null;
        });
        host.answer("get_account_me", whileSignedIn({ name: "ada Lovelace", email: "ada@example.com" }));
        host.answer("apply_settings", whileSignedIn({ alwaysOnTop: false, finderQuickAction: false }));
        host.answer("check_whats_new", whileSignedIn(false));
      },
    });
    const trigger = win.page.getByRole("button", { name: "User menu" });
    await expect.poll(() => trigger.textContent()).toBe("A");
    await expect.poll(() => win.callsTo("check_whats_new")).toHaveLength(1);

    await trigger.click();
    await win.page.getByRole("button", { name: "Sign out" }).click();
    await win.page.getByRole("button", { name: "Sign in with browser" }).click();

    await expect.poll(() => trigger.textContent()).toBe("A");
    await trigger.click();
    await win.page.getByRole("dialog").getByText("ada@example.com").waitFor();
    const names = await win.commandNames();
    const signedOut = names.slice(names.indexOf("logout"), names.indexOf("start_oauth_flow"));
    expect(signedOut.filter((cmd) => ["get_account_me", "apply_settings", "check_whats_new"].includes(cmd))).toEqual([]);
    const count = (cmd: string) => names.filter((each) => each === cmd).length;
    expect([count("get_account_me"), count("apply_settings"), count("check_whats_new")]).toEqual([2, 2, 2]);
  });
});

describe("PDF intake", () => {
  it("takes a PDF from the file dialog and shows the fill form", async () => {
    const win = await open({
      setup: (host) => {
        host.answer("plugin:dialog|open", "/home/ann/forms/tax.pdf");
      },
    });

    await win.page.getByRole("button", { name: "Browse", exact: true }).click();
    await win.page.getByText("tax.pdf").waitFor();
    expect(await win.callsTo("plugin:dialog|open")).toEqual([
      { multiple: false, filters: [{ name: "PDF Files", extensions: ["pdf"] }] },
    ]);
    expect(await win.callsTo("set_pdf_path")).toEqual([{ path: "/home/ann/forms/tax.pdf", source: "file-picker" }]);
    // Nothing was loaded, so nothing was asked.
    expect(await win.callsTo("plugin:dialog|ask")).toHaveLength(0);
    expect(await win.page.getByText("/home/ann/forms", { exact: true }).isVisible()).toBe(true);
    expect(await win.page.getByRole("tab", { name: "Input", selected: true }).isVisible()).toBe(true);
    expect(await fillButton(win).isDisabled()).toBe(true);
    await win.screenshot("fill-form");

    await win.page.getByRole("textbox", { name: "Additional information" }).fill("   ");
    expect(await fillButton(win).isDisabled()).toBe(true);
    await win.page.getByRole("textbox", { name: "Additional information" }).fill("Name: Ann");
    expect(await fillButton(win).isEnabled()).toBe(true);
  });

  it("asks before a dropped PDF replaces the loaded one, and takes only PDFs", async () => {
    const win = await open({
      pdfLoaded: true,
      setup: (host) => {
        host.answer("plugin:dialog|ask", false);
      },
    });
    await win.page.getByText("tax.pdf").waitFor();

    await emitDrag(win, "enter", ["/tmp/form.pdf"]);
    await win.page.getByText("Drop PDF here").waitFor();
    await win.screenshot("fill-drop-overlay");
    await emitDrag(win, "leave");
    await win.page.getByText("Drop PDF here").waitFor({ state: "detached" });

    await emitDrag(win, "drop", ["/tmp/notes.txt", "/tmp/Report.PDF", "/tmp/other.pdf"]);
    await expect.poll(() => win.callsTo("plugin:dialog|ask")).toEqual([
      { title: "Replace current PDF?", message: "Do you want to replace the current PDF with Report.PDF?" },
    ]);
    // Answered No: the form keeps its PDF.
    expect(await win.callsTo("set_pdf_path")).toHaveLength(0);

    await win.page.evaluate(() => {
      window.__fakeHost.answer("plugin:dialog|ask", true);
    });
    await emitDrag(win, "drop", ["/tmp/Report.PDF"]);
    await win.page.getByText("Report.PDF").waitFor();
    expect(await win.callsTo("set_pdf_path")).toEqual([{ path: "/tmp/Report.PDF", source: "drag-drop" }]);

    await emitDrag(win, "drop", ["/tmp/notes.txt"]);
    await win.page.getByText("Only PDF files are supported").waitFor();
    expect(await win.callsTo("set_pdf_path")).toHaveLength(1);
  });

  it("turns drops into source files on the Files tab, without the overlay", async () => {
    const win = await open({ pdfLoaded: true });
    await win.page.getByRole("tab", { name: "Files" }).click();
    await win.page.getByText("PDF, DOCX, DOC, TXT, XLSX, XLS, CSV - up to 10 files, 20.0 MB total").waitFor();
    await win.screenshot("fill-files-empty");

    await emitDrag(win, "enter", ["/tmp/id.pdf"]);
    await expect.poll(() => win.page.locator('[data-slot="drop-zone"][data-dragging="true"]').count()).toBe(1);
    expect(await win.page.getByText("Drop PDF here").count()).toBe(0);
    await emitDrag(win, "drop", ["/tmp/id.pdf", "/tmp/run.exe", "/tmp/notes.TXT"]);
    await win.page.getByText("Some files were skipped (unsupported type).").waitFor();
    await win.page.getByRole("button", { name: "Remove id.pdf" }).waitFor();
    expect(await win.callsTo("get_file_sizes")).toEqual([{ paths: ["/tmp/id.pdf", "/tmp/notes.TXT"] }]);
    expect(await win.callsTo("set_pdf_path")).toHaveLength(0);
    expect(await win.page.getByText("2.0 KB").count()).toBe(2);
    await win.screenshot("fill-files-listed");

    await emitDrag(win, "drop", ["/tmp/id.pdf"]);
    await win.page.getByText("These files are already added.").waitFor();
    expect(await fillButton(win).isEnabled()).toBe(true);

    // Back on "Input", a dropped PDF is the form again.
    await win.page.getByRole("tab", { name: "Input" }).click();
    await emitDrag(win, "drop", ["/tmp/next.pdf"]);
    await expect.poll(() => win.callsTo("set_pdf_path")).toEqual([{ path: "/tmp/next.pdf", source: "drag-drop" }]);
  });
});

/** Answers check_status from `window.__statusQueue`, repeating the last entry; an entry with `fail` rejects. */
function scriptedPolls(host: FakeHost) {
  host.answer("check_status", () => {
    const queue = (window as unknown as { __statusQueue: unknown[] }).__statusQueue;
    const next = (queue.length > 1 ? queue.shift() : queue[0]) as { fail?: unknown };
    if ("fail" in next) throw next.fail;
    return next;
  });
}

async function setStatuses(win: OpenWindow, statuses: unknown[]) {
  await win.page.evaluate((list) => {
    (window as unknown as { __statusQueue: unknown[] }).__statusQueue = list;
  }, statuses);
}

const PENDING = { status: null, filling_status: null };
const partly = (filled: number, total: number) => ({
  status: "processing",
  filling_status: { status: "processing", fields_filled: filled, fields_total: total },
});
const COMPLETED = { status: "completed", filling_status: null };

describe("fill run", () => {
  it("fills with progress to success, then opens the file and starts over", async () => {
    const win = await open({
      pdfLoaded: true,
      fakeClock: true,
      setup: (host) => {
        host.answer("get_profiles", [
          { id: "a", name: "Personal", files_count: 2 },
          { id: "b", name: "Work", files_count: 0 },
          { id: "c", name: "Family", files_count: 0 },
        ]);
      },
    });
    await win.page.evaluate(`(${scriptedPolls.toString()})(window.__fakeHost)`);
    await setStatuses(win, [PENDING, partly(1, 8), partly(41, 40), COMPLETED]);

    const header = win.page.getByRole("button", { name: /Profiles/ });
    await header.waitFor();
    expect(await header.textContent()).toContain("3");
    await header.click();
    await win.page.getByText("Files: 2").waitFor();
    await win.page.getByText("Work").click();
    await win.page.getByText("Personal").click();
    await win.screenshot("fill-form-profiles");

    await fillButton(win).click();
    await win.page.getByText("Filling out").waitFor();
    expect(await win.page.getByText("0%").isVisible()).toBe(true);
    expect(await win.callsTo("submit_fill")).toEqual([{ textInfo: "", profileIds: ["b", "a"], filePaths: [] }]);
    await win.screenshot("fill-progress-0");

    await advance(win, 1000);
    await win.page.getByText("13%").waitFor();
    await win.screenshot("fill-progress-13");
    await advance(win, 1000);
    await win.page.getByText("100%").waitFor();
    await advance(win, 1000);

    await win.page.getByText("Form filled successfully!").waitFor();
    expect(await win.page.getByText("/home/ann/forms/tax_filled.pdf").isVisible()).toBe(true);
    expect(await win.callsTo("check_status")).toEqual(Array(4).fill({ sessionId: "session-1" }));
    expect(await win.callsTo("download_filled")).toEqual([{ sessionId: "session-1" }]);
    expect(await win.callsTo("set_fill_active")).toEqual([{ active: false }, { active: true }, { active: false }]);
    const drive = win.page.getByRole("button", { name: "Save to Google Drive" });
    expect(await drive.isDisabled()).toBe(true);
    await win.screenshot("fill-success");

    await win.page.getByRole("button", { name: "Open filled PDF" }).click();
    await expect.poll(() => win.callsTo("open_file")).toEqual([{ path: "/home/ann/forms/tax_filled.pdf" }]);

    await win.page.getByRole("button", { name: "Fill another form" }).click();
    await win.page.getByText("Drag a PDF here").waitFor();
    expect(await win.callsTo("clear_pdf_path")).toHaveLength(1);
  });

  it("offers Upgrade plan for a payment failure", async () => {
    const win = await open({
      pdfLoaded: true,
      setup: (host) => {
        host.fail("submit_fill", { kind: "payment", message: "No credits available. Please upgrade your plan to continue." });
      },
    });
    await win.page.getByRole("textbox", { name: "Additional information" }).fill("Name: Ann");
    await fillButton(win).click();

    await win.page.getByText("Form filling failed").waitFor();
    expect(await win.page.getByText("No credits available. Please upgrade your plan to continue.").isVisible()).toBe(true);
    expect(await win.page.getByRole("button", { name: "Retry" }).count()).toBe(0);
    await win.screenshot("fill-failed-payment");

    await win.page.getByRole("button", { name: "Upgrade plan" }).click();
    await expect.poll(() => win.callsTo("plugin:opener|open_url")).toEqual([{ url: "https://quillbird.app/pricing" }]);
    await expect.poll(() => win.callsTo("set_fill_active")).toEqual([{ active: false }, { active: true }, { active: false }]);
  });

  it("retries a failed session with the same inputs on the PDF that the failure view shows", async () => {
    const win = await open({ pdfLoaded: true, fakeClock: true });
    await win.page.evaluate(`(${scriptedPolls.toString()})(window.__fakeHost)`);
    await setStatuses(win, [{ status: "failed", filling_status: null }]);
    await win.page.getByRole("textbox", { name: "Additional information" }).fill("  Name: Ann ");
    await fillButton(win).click();
    await win.page.getByText("Form filling failed.").waitFor();

    // A PDF that arrives on the failure view heads it, and Retry fills that one.
    await win.page.evaluate(() => {
      window.__hooks.setPdf?.({ name: "other.pdf", path: "/tmp/other.pdf" });
    });
    await win.page.getByText("other.pdf").waitFor();
    expect(await win.page.getByText("tax.pdf").count()).toBe(0);
    await win.screenshot("fill-failed");

    await setStatuses(win, [PENDING, COMPLETED]);
    await win.page.getByRole("button", { name: "Retry" }).click();
    await win.page.getByText("Filling out other.pdf").waitFor();
    // While it runs, the progress view keeps naming the PDF being filled.
    await win.page.evaluate(() => {
      window.__hooks.setPdf?.({ name: "third.pdf", path: "/tmp/third.pdf" });
    });
    await expect.poll(() => win.callsTo("get_pdf_info")).toHaveLength(6);
    expect(await win.page.getByText("Filling out other.pdf").isVisible()).toBe(true);

    await advance(win, 1000);
    await win.page.getByText("Form filled successfully!").waitFor();
    expect(await win.page.getByText("/tmp/other_filled.pdf").isVisible()).toBe(true);
    const sent = { textInfo: "  Name: Ann ", profileIds: [], filePaths: [] };
    expect(await win.callsTo("submit_fill")).toEqual([sent, sent]);
  });

  it("gives up after three failed polls in a row, with the third one's message", async () => {
    const win = await open({ pdfLoaded: true, fakeClock: true });
    await win.page.evaluate(`(${scriptedPolls.toString()})(window.__fakeHost)`);
    const failure = (n: number) => ({ fail: { kind: "api", message: `Poll failure ${n}.` } });
    await setStatuses(win, [failure(1), failure(2), PENDING, failure(3), failure(4), failure(5)]);
    await win.page.getByRole("textbox", { name: "Additional information" }).fill("x");
    await fillButton(win).click();

    for (let poll = 0; poll < 5; poll++) await advance(win, 1000);
    await win.page.getByText("Poll failure 5.").waitFor();
    expect(await win.callsTo("check_status")).toHaveLength(6);
    expect(await win.page.getByRole("button", { name: "Retry" }).isVisible()).toBe(true);
  });

  it("gives up after 300 seconds of a session that never ends", async () => {
    const win = await open({ pdfLoaded: true, fakeClock: true });
    await win.page.evaluate(`(${scriptedPolls.toString()})(window.__fakeHost)`);
    await setStatuses(win, [partly(0, 40)]);
    await win.page.getByRole("textbox", { name: "Additional information" }).fill("x");
    await fillButton(win).click();
    await win.page.getByText("1%").waitFor();

    await win.page.clock.fastForward(299_000);
    await advance(win, 1000);
    expect(await win.page.getByText("Form filling failed").count()).toBe(0);
    await win.page.clock.fastForward(1500);
    await win.page.getByText("Form filling is taking too long. Please try again later.").waitFor();
    await win.screenshot("fill-failed-timeout");
  });
});

/** A computed style property of the element. */
function styleOf(locator: Locator, property: string): Promise<string> {
  return locator.evaluate((element, name) => getComputedStyle(element).getPropertyValue(name), property);
}

/** The colour behind the element once colour changes have eased: its own background or its nearest ancestor's. */
function backdropOf(locator: Locator): Promise<string> {
  return locator.evaluate(async (element) => {
    const transitions = document.getAnimations().filter((animation) => animation instanceof CSSTransition);
    await Promise.all(transitions.map((transition) => transition.finished));
    for (let at: Element | null = element; at; at = at.parentElement) {
      const colour = getComputedStyle(at).backgroundColor;
      if (colour !== "rgba(0, 0, 0, 0)") return colour;
    }
    return "none";
  });
}

/** Whether the whole focus halo of the focused element is in the scrolling list's view, not cut at its edge. */
function haloInView(list: Locator): Promise<boolean> {
  return list.evaluate(async (element) => {
    await new Promise(requestAnimationFrame);
    const focused = document.activeElement?.getBoundingClientRect();
    const view = element.getBoundingClientRect();
    return !!focused && focused.top - 3 >= view.top && focused.bottom + 3 <= view.bottom;
  });
}

/** The lucide glyph an icon draws. */
function glyphOf(icon: Locator): Promise<string | undefined> {
  return icon.evaluate((element) =>
    [...element.classList].find((name) => name.startsWith("lucide-"))?.replace(/^lucide-/, ""),
  );
}

/** Moves the keyboard focus onto the element with Tab, as a user does, so that it shows its focus look. */
async function tabOnto(win: OpenWindow, target: Locator) {
  await target.focus();
  await win.page.keyboard.press("Shift+Tab");
  await win.page.keyboard.press("Tab");
  expect(await target.evaluate((element) => element === document.activeElement)).toBe(true);
}

/** The focus look once its transitions have ended: the 3 px halo's colour and the outline's style. */
function focusLook(target: Locator) {
  return target.evaluate(async (element) => {
    await Promise.all(element.getAnimations().map((animation) => animation.finished));
    const style = getComputedStyle(element);
    return {
      halo: /(\S+\([^)]*\)|#\w+) 0px 0px 0px 3px/.exec(style.boxShadow)?.[1] ?? "none",
      outline: style.outlineStyle,
    };
  });
}

describe("look at 500 x 650", () => {
  it("keeps a long profile list in its box on the list colours, with its header in view while tabbing through it", async () => {
    const win = await open({
      pdfLoaded: true,
      setup: (host) => {
        host.answer(
          "get_profiles",
          Array.from({ length: 12 }, (_, n) => ({ id: `p${String(n + 1)}`, name: `Profile ${String(n + 1)}`, files_count: n ? 0 : 3 })),
        );
      },
    });
    const header = win.page.getByRole("button", { name: /Profiles/ });
    const chevron = header.locator("svg").last();
    expect(await glyphOf(chevron)).toBe("chevron-down");
    await header.click();
    const rows = win.page.getByRole("group", { name: "Profiles" });
    await rows.waitFor();
    await win.screenshot("fill-form-profiles-long");

    // The chevron-down turned over, not another glyph.
    expect(await glyphOf(chevron)).toBe("chevron-down");
    expect(await styleOf(chevron, "rotate")).toBe("180deg");
    expect(await glyphOf(header.locator("svg").first())).toBe("user");
    expect(await styleOf(header.getByText("12", { exact: true }), "background-color")).toBe("rgb(224, 224, 224)");
    expect(await backdropOf(rows)).toBe("rgb(245, 245, 245)");
    expect(await styleOf(win.page.getByText("Files: 3"), "color")).toBe("oklch(0.707 0.022 261.325)");
    await header.hover();
    expect(await backdropOf(header)).toBe("rgb(235, 235, 235)");
    const firstRow = win.page.getByText("Profile 1", { exact: true });
    await firstRow.hover();
    expect(await backdropOf(firstRow)).toBe("rgb(235, 235, 235)");

    // The list scrolls in its box above the fill button; tabbing to its last row leaves the header where it was.
    const headerBefore = await header.boundingBox();
    await header.focus();
    for (let row = 0; row < 12; row++) {
      await win.page.keyboard.press("Tab");
      expect(await haloInView(rows), `row ${String(row + 1)}`).toBe(true);
    }
    const last = win.page.getByRole("checkbox", { name: "Profile 12" });
    expect(await last.evaluate((element) => element === document.activeElement)).toBe(true);
    await win.screenshot("fill-form-profiles-long-tabbed");
    expect(await header.boundingBox()).toEqual(headerBefore);
    const box = await rows.boundingBox();
    const lastBox = await last.boundingBox();
    const fill = await fillButton(win).boundingBox();
    expect(box && lastBox && fill).toBeTruthy();
    if (!box || !lastBox || !fill) return;
    expect(box.y + box.height).toBeLessThanOrEqual(fill.y);
    expect(lastBox.y + lastBox.height).toBeLessThanOrEqual(box.y + box.height);
  });

  it("shows the same focus halo on the tab panel, the remove-file buttons and the profile checkboxes as on a button", async () => {
    const win = await open({
      pdfLoaded: true,
      setup: (host) => {
        host.answer("get_profiles", [{ id: "a", name: "Personal", files_count: 0 }]);
      },
    });
    const checkbox = win.page.getByRole("checkbox", { name: "Personal" });
    await checkbox.waitFor();
    await tabOnto(win, checkbox);
    await win.screenshot("focus-checkbox");
    const checkboxLook = await focusLook(checkbox);
    await tabOnto(win, win.page.getByRole("tabpanel"));
    await win.screenshot("focus-tab-panel");
    const panelLook = await focusLook(win.page.getByRole("tabpanel"));

    await win.page.getByRole("tab", { name: "Files" }).click();
    await emitDrag(win, "drop", ["/tmp/id.pdf"]);
    const remove = win.page.getByRole("button", { name: "Remove id.pdf" });
    await remove.waitFor();
    await tabOnto(win, remove);
    await win.screenshot("focus-remove-file");
    const removeLook = await focusLook(remove);
    const browse = win.page.getByRole("button", { name: "Browse", exact: true });
    await tabOnto(win, browse);
    const buttonLook = await focusLook(browse);

    expect(buttonLook.halo).not.toBe("none");
    expect({ checkbox: checkboxLook, panel: panelLook, remove: removeLook }).toEqual({
      checkbox: buttonLook,
      panel: buttonLook,
      remove: buttonLook,
    });
  });

  it("lists source files on the list colours, scrolling each focused remove button into view with its halo", async () => {
    const win = await open({ pdfLoaded: true });
    await win.page.getByRole("tab", { name: "Files" }).click();
    const paths = Array.from({ length: 10 }, (_, n) => `/tmp/source-${String(n + 1)}.txt`);
    await emitDrag(win, "drop", paths);
    const name = win.page.getByText("source-1.txt", { exact: true });
    await name.waitFor();
    await win.page.mouse.move(0, 0);
    expect(await backdropOf(name)).toBe("rgb(245, 245, 245)");
    await name.hover();
    expect(await backdropOf(name)).toBe("rgb(235, 235, 235)");

    const list = win.page.getByRole("list");
    await tabOnto(win, win.page.getByRole("button", { name: "Remove source-1.txt" }));
    for (let row = 1; row < paths.length; row++) {
      await win.page.keyboard.press("Tab");
      expect(await haloInView(list), `row ${String(row + 1)}`).toBe(true);
    }
    await win.screenshot("fill-files-long-tabbed");
  });

  it("sets toasts in the window's font", async () => {
    const win = await open({ pdfLoaded: true });
    await win.page.getByRole("tab", { name: "Files" }).click();
    await emitDrag(win, "drop", ["/tmp/run.exe"]);
    const toast = win.page.locator("[data-sonner-toast]");
    await toast.waitFor();
    expect(await styleOf(toast, "font-family")).toBe(await styleOf(win.page.locator("body"), "font-family"));
  });

  it("keeps the saved path's file name in view within the panel's margins, with the whole path in a tooltip", async () => {
    const folder = "/home/ann/Documents/Tax returns/2024/Federal forms/very long folder name here";
    const win = await open({ pdfLoaded: true });
    await win.page.evaluate(`(${scriptedPolls.toString()})(window.__fakeHost)`);
    await setStatuses(win, [COMPLETED]);
    await win.page.evaluate((pdfPath) => {
      window.__hooks.setPdf?.({ name: "form-1040-schedule-c.pdf", path: pdfPath });
    }, `${folder}/form-1040-schedule-c.pdf`);
    await win.page.getByText(folder).waitFor();
    await win.page.getByRole("textbox", { name: "Additional information" }).fill("x");
    await fillButton(win).click();
    await win.page.getByText("Form filled successfully!").waitFor();
    await win.screenshot("fill-success-long-path");

    const whole = `${folder}/form-1040-schedule-c_filled.pdf`;
    const text = win.page.getByText(whole);
    const box = text.locator("xpath=ancestor::*[@data-slot='tooltip-trigger']");
    const [pathBox, openButton] = await Promise.all([
      box.boundingBox(),
      win.page.getByRole("button", { name: "Open filled PDF" }).boundingBox(),
    ]);
    expect(pathBox && openButton).toBeTruthy();
    if (!pathBox || !openButton) return;
    expect(pathBox.x).toBeGreaterThanOrEqual(openButton.x);
    expect(pathBox.x + pathBox.width).toBeLessThanOrEqual(openButton.x + openButton.width);
    // The file name is drawn whole inside the box, the text cut before it; the page's text keeps the whole path.
    const nameDrawn = await text.evaluate((element) => {
      const node = element.firstChild;
      if (!node?.textContent) return null;
      const shown = element.getBoundingClientRect();
      const range = document.createRange();
      range.setStart(node, node.textContent.lastIndexOf("/") + 1);
      range.setEnd(node, node.textContent.length);
      const name = range.getBoundingClientRect();
      return { inside: name.left >= shown.left && name.right <= shown.right, cut: element.scrollWidth > shown.width };
    });
    expect(nameDrawn).toEqual({ inside: true, cut: true });
    expect(await box.innerText()).toContain(whole);

    await box.hover();
    const tooltip = win.page.getByRole("tooltip");
    await tooltip.waitFor();
    expect(await tooltip.textContent()).toBe(whole);
    const bubble = await win.page.locator('[data-slot="tooltip-content"]').boundingBox();
    expect(bubble).toBeTruthy();
    if (!bubble) return;
    expect(bubble.x).toBeGreaterThanOrEqual(0);
    expect(bubble.x + bubble.width).toBeLessThanOrEqual(500);
  });
});
