import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { FakeHost } from "@/test/fake-host";
import { setUpBrowserHarness, type OpenWindow, type Scenario } from "./harness";
import { driveConnected, holdable, signedIn, withPdf } from "./signed-in";

const openWindow = setUpBrowserHarness();

const CHOICE = { fileId: "f-1", fileName: "W-9 form.pdf", parentId: null };

/** Connected; the picker answers CHOICE and select_drive_pdf makes it current as the back end does. */
function picker(host: FakeHost) {
  host.answer("open_drive_picker", { fileId: "f-1", fileName: "W-9 form.pdf", parentId: null });
  host.answer("select_drive_pdf", (args: Record<string, unknown>) => {
    const info = { name: String(args.fileName), path: `/root/Downloads/${String(args.fileName)}`, source_label: "Google Drive" };
    window.__hooks.setPdf?.(info);
    return info;
  });
  host.answer("cancel_drive_picker", null);
}

function open(scenario: Scenario & { pdfLoaded?: boolean }) {
  const base = [signedIn, holdable, driveConnected, picker];
  return openWindow({ ...scenario, baseSetups: scenario.pdfLoaded ? [...base, withPdf] : base });
}

const waitDialog = (page: Page) => page.getByRole("dialog", { name: "Waiting for Google Drive selection..." });
const driveButton = (page: Page) => page.getByRole("button", { name: "Google Drive", exact: true });

async function resolveHeld(win: OpenWindow, cmd: string, value?: unknown) {
  await win.page.evaluate(({ cmd, value }) => window.__hooks[cmd]?.(value), { cmd, value });
}

async function rejectHeld(win: OpenWindow, cmd: string, rejection: unknown) {
  await win.page.evaluate(({ cmd, rejection }) => window.__hooks[`${cmd}:fail`]?.(rejection), { cmd, rejection });
}

describe("Drive picker", () => {
  it("waits with a delayed Cancel, then makes the chosen file current without asking", async () => {
    const win = await open({
      fakeClock: true,
      setup: (host) => {
        window.__hold(host, "open_drive_picker");
        window.__hold(host, "select_drive_pdf");
      },
    });
    await driveButton(win.page).click();

    const dialog = waitDialog(win.page);
    await dialog.waitFor();
    const button = dialog.getByRole("button");
    expect(await button.textContent()).toBe("Opening...");
    expect(await button.isDisabled()).toBe(true);
    await win.screenshot("drive-picker-opening");
    await win.page.clock.runFor(999);
    expect(await button.textContent()).toBe("Opening...");
    await win.page.clock.runFor(1);
    await dialog.getByRole("button", { name: "Cancel" }).waitFor();
    expect(await button.isEnabled()).toBe(true);
    // Neither Escape nor a press outside closes it.
    await win.page.keyboard.press("Escape");
    await win.page.mouse.click(5, 5);
    expect(await dialog.isVisible()).toBe(true);
    await win.screenshot("drive-picker-waiting");

    // Chosen: the dialog stays while the file downloads, and a Cancel then changes nothing.
    await resolveHeld(win, "open_drive_picker", CHOICE);
    await expect.poll(() => win.callsTo("select_drive_pdf")).toEqual([CHOICE]);
    await dialog.getByRole("button", { name: "Cancel" }).click();
    expect(await dialog.isVisible()).toBe(true);

    await resolveHeld(win, "select_drive_pdf", null);
    await win.page.evaluate(() => {
      window.__hooks.setPdf?.({ name: "W-9 form.pdf", path: "/root/Downloads/W-9 form.pdf", source_label: "Google Drive" });
    });
    await dialog.waitFor({ state: "detached" });
    await win.page.getByText("W-9 form.pdf").waitFor();
    expect(await win.page.getByText("Google Drive", { exact: true }).isVisible()).toBe(true);
    expect(await win.page.locator("[data-sonner-toast]").count()).toBe(0);
  });

  it("replaces a PDF that arrived while the picker waited, without the replace question", async () => {
    const win = await open({});
    await win.page.evaluate(() => {
      window.__fakeHost.answer("open_drive_picker", () => {
        window.__hooks.setPdf?.({ name: "tax.pdf", path: "/home/ann/forms/tax.pdf" });
        return { fileId: "f-1", fileName: "W-9 form.pdf", parentId: null };
      });
    });
    await driveButton(win.page).click();

    await win.page.getByText("W-9 form.pdf").waitFor();
    expect(await win.callsTo("plugin:dialog|ask")).toHaveLength(0);
    expect(await win.callsTo("set_pdf_path")).toHaveLength(0);
  });

  it("ends silently when the picker is cancelled, and waits a full second again on the next opening", async () => {
    const win = await open({
      fakeClock: true,
      setup: (host) => {
        window.__hold(host, "open_drive_picker");
      },
    });
    await driveButton(win.page).click();
    const dialog = waitDialog(win.page);
    await win.page.clock.runFor(1000);
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await expect.poll(() => win.callsTo("cancel_drive_picker")).toHaveLength(1);
    await rejectHeld(win, "open_drive_picker", { kind: "integration", message: "Google Drive selection canceled." });
    await dialog.waitFor({ state: "detached" });
    expect(await win.callsTo("select_drive_pdf")).toHaveLength(0);

    await driveButton(win.page).click();
    await dialog.waitFor();
    expect(await dialog.getByRole("button").textContent()).toBe("Opening...");
    await win.page.clock.runFor(1000);
    await dialog.getByRole("button", { name: "Cancel" }).waitFor();
    expect(await win.page.locator("[data-sonner-toast]").count()).toBe(0);
  });

  it.each([
    { step: "open_drive_picker", message: "Google Drive picker timed out. Please try again." },
    { step: "open_drive_picker", message: "Google Drive picker is already open." },
    { step: "select_drive_pdf", message: "This resource is no longer available in Google Drive." },
    { step: "select_drive_pdf", message: "Only PDF files are supported." },
  ])("shows a failure of $step as a toast: $message", async ({ step, message }) => {
    const win = await open({});
    await win.page.evaluate(
      ({ step, message }) => {
        window.__fakeHost.fail(step, { kind: "integration", message });
      },
      { step, message },
    );
    await driveButton(win.page).click();

    await win.page.locator("[data-sonner-toast]").getByText(message, { exact: true }).waitFor();
    await waitDialog(win.page).waitFor({ state: "detached" });
    expect(await win.page.getByText("Drag a PDF here").isVisible()).toBe(true);
  });

  it("opens the settings window instead when Drive is not connected", async () => {
    const win = await open({
      setup: (host) => {
        host.answer("get_google_drive_status", { connected: false, email: null });
      },
    });
    await driveButton(win.page).click();
    await expect.poll(() => win.callsTo("open_settings_window")).toHaveLength(1);
    expect(await win.callsTo("open_drive_picker")).toHaveLength(0);
    expect(await waitDialog(win.page).count()).toBe(0);
  });

  it("turns the empty state's tooltip back when Drive access is revoked", async () => {
    const win = await open({});
    await driveButton(win.page).hover();
    await win.page.getByRole("tooltip").getByText("Opens in your browser").waitFor();

    await win.page.evaluate(() => {
      window.__fakeHost.emit("google-integration-disconnected", "Other service");
    });
    await win.page.mouse.move(0, 0);
    await driveButton(win.page).hover();
    await win.page.getByRole("tooltip").getByText("Opens in your browser").waitFor();

    await win.page.evaluate(() => {
      window.__fakeHost.emit("google-integration-disconnected", "Google Drive");
    });
    await win.page.mouse.move(0, 0);
    await driveButton(win.page).hover();
    await win.page.getByRole("tooltip").getByText("Opens Settings to connect").waitFor();
  });
});

/** A fill that completes at its first status poll. */
function completedFill(host: FakeHost) {
  host.answer("check_status", { status: "completed", filling_status: null });
}

async function fillToSuccess(win: OpenWindow) {
  await win.page.getByRole("textbox", { name: "Additional information" }).fill("Name: Ann");
  await win.page.getByRole("button", { name: "Fill out form with AI" }).click();
  await win.page.getByText("Form filled successfully!").waitFor();
}

const saveButton = (page: Page) => page.getByRole("button", { name: /^(Save to Google Drive|Saving\.\.\.|Saved to Drive)$/ });

describe("Save to Google Drive", () => {
  it("uploads the filled PDF once: Saving..., then Saved to Drive for the rest of the view", async () => {
    const win = await open({
      pdfLoaded: true,
      setup: (host) => {
        host.answer("check_status", { status: "completed", filling_status: null });
        window.__hold(host, "upload_to_drive");
      },
    });
    await fillToSuccess(win);
    const button = saveButton(win.page);
    await expect.poll(() => button.isEnabled()).toBe(true);
    expect(await button.textContent()).toBe("Save to Google Drive");
    expect(await button.locator("svg").getAttribute("viewBox")).toBe("0 0 112 100");

    await button.click();
    await expect.poll(() => button.textContent()).toBe("Saving...");
    expect(await button.isDisabled()).toBe(true);
    expect(await win.callsTo("upload_to_drive")).toEqual([{ localPath: "/home/ann/forms/tax_filled.pdf", folderId: null }]);

    await resolveHeld(win, "upload_to_drive", null);
    await expect.poll(() => button.textContent()).toBe("Saved to Drive");
    expect(await button.isDisabled()).toBe(true);
    await win.screenshot("drive-saved");
    expect(await win.callsTo("upload_to_drive")).toHaveLength(1);
  });

  it("keeps one error toast for failed uploads, showing the latest message, and lets the user try again", async () => {
    const win = await open({
      pdfLoaded: true,
      setup: (host) => {
        host.answer("check_status", { status: "completed", filling_status: null });
        host.fail("upload_to_drive", { kind: "integration", message: "Could not read the file to upload." });
      },
    });
    await fillToSuccess(win);
    const button = saveButton(win.page);
    await expect.poll(() => button.isEnabled()).toBe(true);
    await button.click();
    await win.page.getByText("Could not read the file to upload.").waitFor();

    await win.page.evaluate(() => {
      window.__fakeHost.fail("upload_to_drive", {
        kind: "integration",
        message: "Google Drive is temporarily unavailable. Please try again in a moment.",
      });
    });
    await expect.poll(() => button.textContent()).toBe("Save to Google Drive");
    await button.click();
    await win.page.getByText("Google Drive is temporarily unavailable. Please try again in a moment.").waitFor();
    await expect.poll(() => win.page.locator("[data-sonner-toast]").count()).toBe(1);
    expect(await button.isEnabled()).toBe(true);
    await win.screenshot("drive-upload-failed");
  });

  it("disables the button at once when Drive access is revoked", async () => {
    const win = await open({ pdfLoaded: true, setup: completedFill });
    await fillToSuccess(win);
    const button = saveButton(win.page);
    await expect.poll(() => button.isEnabled()).toBe(true);

    await win.page.evaluate(() => {
      window.__fakeHost.emit("google-integration-disconnected", "Google Drive");
    });
    await expect.poll(() => button.isDisabled()).toBe(true);
    await button.hover({ force: true });
    await win.page.getByRole("tooltip").getByText("Connect Google Drive in Settings to enable").waitFor();
  });
});
