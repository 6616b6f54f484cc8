import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { FakeHost } from "@/test/fake-host";
import { setUpBrowserHarness, type OpenWindow, type Scenario } from "./harness";
import { driveConnected, holdable, signedIn, withPdf } from "./signed-in";

const openWindow = setUpBrowserHarness();

const REQUEST = { fileId: "f-9", userId: "g-ann", resourceKey: "rk-1" };
const MISMATCH = "This file belongs to a different Google account than the one connected to Quillbird.";

/**
 * The back end's side of "Open with": `window.__hooks.openWith(request)` keeps the request pending and emits
 * it; open_drive_file makes the Drive file current as the back end does.
 */
function openWithBackEnd(host: FakeHost) {
  let pending: unknown = null;
  host.answer("take_pending_drive_open", () => {
    const taken = pending;
    pending = null;
    return taken;
  });
  window.__hooks.openWith = (request) => {
    pending = request;
    host.emit("drive-open-with-request", request);
  };
  window.__hooks.pending = (request) => {
    pending = request;
  };
  host.answer("open_drive_file", () => {
    window.__hooks.setPdf?.({ name: "Lease.pdf", path: "/root/Downloads/Lease.pdf", source_label: "Google Drive" });
    return { name: "Lease.pdf", path: "/root/Downloads/Lease.pdf", source_label: "Google Drive" };
  });
  host.answer("cancel_drive_open", null);
  host.answer("cancel_google_drive_connect", null);
  host.answer("connect_google_drive", { connected: true, email: "ann@gmail.com" });
  host.answer("disconnect_google_drive", null);
}

function open(scenario: Scenario & { pdfLoaded?: boolean }) {
  const base = [signedIn, holdable, driveConnected, openWithBackEnd];
  return openWindow({ ...scenario, baseSetups: scenario.pdfLoaded ? [...base, withPdf] : base });
}

const progressDialog = (page: Page) => page.getByRole("dialog", { name: "Opening from Google Drive" });
const mismatchDialog = (page: Page) => page.getByRole("dialog", { name: "Different account connected" });
const toasts = (page: Page) => page.locator("[data-sonner-toast]");

async function request(win: OpenWindow, value: unknown = REQUEST) {
  await win.page.evaluate((value) => window.__hooks.openWith?.(value), value);
}

async function settle(win: OpenWindow, cmd: string, outcome: { value?: unknown; fail?: unknown }) {
  await win.page.evaluate(
    ({ cmd, outcome }) => {
      if ("fail" in outcome) window.__hooks[`${cmd}:fail`]?.(outcome.fail);
      else window.__hooks[cmd]?.(outcome.value);
    },
    { cmd, outcome },
  );
}

async function sendProgress(win: OpenWindow, downloaded: number, total: number | null) {
  await win.page.evaluate(
    ({ downloaded, total }) => {
      const [call] = window.__fakeHost.callsTo("open_drive_file").slice(-1);
      window.__fakeHost.sendToChannel(call?.onProgress, { downloaded, total });
    },
    { downloaded, total },
  );
}

describe("Drive open-with", () => {
  it("opens a request left pending before sign-in, once the account has loaded", async () => {
    const win = await open({
      pdfLoaded: true,
      setup: (host) => {
        // Signed out at first; the account answers only when the test lets it.
        let signedIn = false;
        host.answer("get_auth_status", () => signedIn);
        host.answer("start_oauth_flow", () => {
          signedIn = true;
          return null;
        });
        window.__hold(host, "get_account_me");
        window.__hooks.pending?.({ fileId: "f-9", userId: "g-ann", resourceKey: "rk-1" });
      },
    });
    await win.page.getByRole("button", { name: "Sign in with browser" }).click();
    await expect.poll(() => win.callsTo("take_pending_drive_open")).toHaveLength(1);
    await expect.poll(() => win.callsTo("get_account_me")).toHaveLength(1);
    expect(await win.callsTo("open_drive_file")).toHaveLength(0);

    await settle(win, "get_account_me", { value: { name: "ann", email: "ann@example.com" } });
    await expect.poll(() => win.callsTo("open_drive_file")).toHaveLength(1);
    const [call] = await win.callsTo("open_drive_file");
    expect(call).toEqual({ ...REQUEST, onProgress: { __quillbirdChannel: expect.any(Number) as number } });

    // Replaced without asking, and the card names Drive.
    await win.page.getByText("Lease.pdf").waitFor();
    expect(await win.page.getByText("Google Drive", { exact: true }).isVisible()).toBe(true);
    expect(await win.callsTo("plugin:dialog|ask")).toHaveLength(0);
    await progressDialog(win.page).waitFor({ state: "detached" });
    expect(await win.callsTo("connect_google_drive")).toHaveLength(0);
  });

  it("shows the download's progress in bytes and announces it in quarters, with Cancel after 1.5 s", async () => {
    const win = await open({
      fakeClock: true,
      setup: (host) => {
        window.__hold(host, "open_drive_file");
      },
    });
    await win.page.getByText("Drag a PDF here").waitFor();
    await request(win);
    const dialog = progressDialog(win.page);
    await dialog.waitFor();
    // The event's request is taken out of the back end's slot, so a later layout does not open it again.
    await expect.poll(() => win.callsTo("take_pending_drive_open")).toHaveLength(2);

    // No size yet: the spinner, told as a download.
    await expect.poll(() => win.callsTo("open_drive_file")).toHaveLength(1);
    expect(await dialog.getByRole("status").textContent()).toBe("Downloading from Google Drive");
    expect(await dialog.getByRole("progressbar").count()).toBe(0);
    expect(await dialog.getByRole("button").count()).toBe(0);
    await win.screenshot("drive-open-unsized");

    await sendProgress(win, 1_572_864, 3_145_728);
    await dialog.getByText("1.5 MB of 3.0 MB (50%)").waitFor();
    expect(await dialog.getByRole("progressbar", { name: "Download progress" }).getAttribute("aria-valuenow")).toBe("50");
    expect(await dialog.getByText("50% downloaded").count()).toBe(1);
    await sendProgress(win, Math.round(3_145_728 * 0.74), 3_145_728);
    await dialog.getByText("(74%)").waitFor();
    expect(await dialog.getByText("50% downloaded").count()).toBe(1);

    await win.page.clock.runFor(1499);
    expect(await dialog.getByRole("button").count()).toBe(0);
    await win.page.clock.runFor(1);
    await dialog.getByRole("button", { name: "Cancel" }).waitFor();
    await win.page.keyboard.press("Escape");
    expect(await dialog.isVisible()).toBe(true);
    await win.screenshot("drive-open-progress");

    await sendProgress(win, 3_145_728, 3_145_728);
    await dialog.getByText("3.0 MB of 3.0 MB (100%)").waitFor();
    expect(await dialog.getByText("100% downloaded").count()).toBe(1);
  });

  it("ends silently when the download is cancelled, leaving the current PDF", async () => {
    const win = await open({
      pdfLoaded: true,
      setup: (host) => {
        window.__hold(host, "open_drive_file");
      },
    });
    await win.page.getByText("tax.pdf").waitFor();
    await request(win);
    await progressDialog(win.page).getByRole("button", { name: "Cancel" }).click();
    await expect.poll(() => win.callsTo("cancel_drive_open")).toHaveLength(1);
    // Not connecting: nothing to end there.
    expect(await win.callsTo("cancel_google_drive_connect")).toHaveLength(0);

    await settle(win, "open_drive_file", { fail: { kind: "integration", message: "Opening from Google Drive was canceled." } });
    await progressDialog(win.page).waitFor({ state: "detached" });
    expect(await toasts(win.page).count()).toBe(0);
    expect(await win.page.getByText("tax.pdf").isVisible()).toBe(true);
  });

  it("connects Google Drive first when it is not connected, under the same dialog", async () => {
    const win = await open({
      setup: (host) => {
        let connected = false;
        host.answer("get_google_drive_status", () => ({ connected, email: connected ? "ann@gmail.com" : null }));
        window.__hold(host, "connect_google_drive");
        window.__hooks.connected = () => {
          connected = true;
        };
      },
    });
    await win.page.getByText("Drag a PDF here").waitFor();
    await request(win);
    await expect.poll(() => win.callsTo("connect_google_drive")).toHaveLength(1);
    await progressDialog(win.page).waitFor();
    expect(await win.callsTo("open_drive_file")).toHaveLength(0);

    await win.page.evaluate(() => window.__hooks.connected?.());
    await settle(win, "connect_google_drive", { value: { connected: true, email: "ann@gmail.com" } });
    await win.page.getByText("Lease.pdf").waitFor();
    expect(await win.callsTo("open_drive_file")).toHaveLength(1);
  });

  it("ends the Google connect too when cancelled while connecting, without its cancel message", async () => {
    const win = await open({
      setup: (host) => {
        host.answer("get_google_drive_status", { connected: false, email: null });
        window.__hold(host, "connect_google_drive");
      },
    });
    await win.page.getByText("Drag a PDF here").waitFor();
    await request(win);
    await progressDialog(win.page).getByRole("button", { name: "Cancel" }).click();
    await expect.poll(() => win.callsTo("cancel_google_drive_connect")).toHaveLength(1);
    expect(await win.callsTo("cancel_drive_open")).toHaveLength(1);

    await settle(win, "connect_google_drive", { fail: { kind: "integration", message: "Google Drive connection canceled." } });
    await progressDialog(win.page).waitFor({ state: "detached" });
    expect(await toasts(win.page).count()).toBe(0);
    expect(await win.callsTo("open_drive_file")).toHaveLength(0);
  });

  it("does not download when a connect that was cancelled succeeds anyway", async () => {
    const win = await open({
      setup: (host) => {
        host.answer("get_google_drive_status", { connected: false, email: null });
        window.__hold(host, "connect_google_drive");
      },
    });
    await win.page.getByText("Drag a PDF here").waitFor();
    await request(win);
    await progressDialog(win.page).getByRole("button", { name: "Cancel" }).click();
    await settle(win, "connect_google_drive", { value: { connected: true, email: "ann@gmail.com" } });

    await progressDialog(win.page).waitFor({ state: "detached" });
    expect(await win.callsTo("open_drive_file")).toHaveLength(0);
    expect(await toasts(win.page).count()).toBe(0);
  });

  it.each([
    { step: "connect_google_drive", message: "Could not open your browser. Please try again." },
    { step: "open_drive_file", message: "Connect Google Drive to open this file." },
    { step: "open_drive_file", message: "This resource is no longer available in Google Drive." },
  ])("shows a failure of $step as a toast: $message", async ({ step, message }) => {
    const win = await open({
      pdfLoaded: true,
      setup: (host) => {
        host.answer("get_google_drive_status", { connected: false, email: null });
      },
    });
    await win.page.getByText("tax.pdf").waitFor();
    await win.page.evaluate(({ step, message }) => {
      window.__fakeHost.fail(step, { kind: "integration", message });
    }, { step, message });
    await request(win);

    await toasts(win.page).getByText(message, { exact: true }).waitFor();
    await progressDialog(win.page).waitFor({ state: "detached" });
    expect(await win.page.getByText("tax.pdf").isVisible()).toBe(true);
  });

  it("drops a second request that arrives while one is being opened", async () => {
    const win = await open({
      setup: (host) => {
        window.__hold(host, "open_drive_file");
      },
    });
    await win.page.getByText("Drag a PDF here").waitFor();
    await request(win);
    await expect.poll(() => win.callsTo("open_drive_file")).toHaveLength(1);
    await request(win, { fileId: "f-2", userId: "g-ann", resourceKey: null });
    await expect.poll(() => win.callsTo("take_pending_drive_open")).toHaveLength(3);

    await settle(win, "open_drive_file", { value: null });
    await progressDialog(win.page).waitFor({ state: "detached" });
    expect(await win.callsTo("open_drive_file")).toHaveLength(1);
  });

  it("offers to switch accounts for a file of another account, and opens it after reconnecting", async () => {
    const win = await open({
      setup: (host) => {
        let connected = true;
        host.answer("get_google_drive_status", () => ({ connected, email: connected ? "ann@gmail.com" : null }));
        host.answer("disconnect_google_drive", () => {
          connected = false;
          return null;
        });
        host.answer("connect_google_drive", () => {
          connected = true;
          return { connected, email: "ann.work@gmail.com" };
        });
        // Another account's file until the user has reconnected.
        host.answer("open_drive_file", () => {
          const reconnected = window.__fakeHost.callsTo("connect_google_drive").length > 0;
          // eslint-disable-next-line @typescript-eslint/only-throw-error -- the host rejects with an error record
          if (!reconnected) throw { kind: "integration", message: "This file belongs to a different Google account than the one connected to Quillbird." };
          window.__hooks.setPdf?.({ name: "Lease.pdf", path: "/root/Downloads/Lease.pdf", source_label: "Google Drive" });
          return null;
        });
      },
    });
    await win.page.getByText("Drag a PDF here").waitFor();
    await request(win);

    const dialog = mismatchDialog(win.page);
    await dialog.waitFor();
    expect(await dialog.getByText(MISMATCH).isVisible()).toBe(true);
    expect(await dialog.getByText("ann@gmail.com").isVisible()).toBe(true);
    expect(await dialog.getByRole("button").allTextContents()).toEqual(["Cancel", "Switch account"]);
    expect(await toasts(win.page).count()).toBe(0);
    await win.screenshot("drive-open-mismatch");

    await dialog.getByRole("button", { name: "Switch account" }).click();
    await win.page.getByText("Lease.pdf").waitFor();
    const names = (await win.commandNames()).filter((cmd) =>
      ["disconnect_google_drive", "connect_google_drive", "open_drive_file"].includes(cmd),
    );
    expect(names).toEqual(["open_drive_file", "disconnect_google_drive", "connect_google_drive", "open_drive_file"]);
    await dialog.waitFor({ state: "detached" });
  });

  it.each([
    { way: "Cancel", close: (page: Page) => mismatchDialog(page).getByRole("button", { name: "Cancel" }).click() },
    { way: "Escape", close: (page: Page) => page.keyboard.press("Escape") },
  ])("closes the account dialog on $way and does nothing more", async ({ close }) => {
    const win = await open({
      setup: (host) => {
        host.answer("get_google_drive_status", { connected: true, email: null });
        host.fail("open_drive_file", {
          kind: "integration",
          message: "This file belongs to a different Google account than the one connected to Quillbird.",
        });
      },
    });
    await win.page.getByText("Drag a PDF here").waitFor();
    await request(win);
    await mismatchDialog(win.page).waitFor();
    expect(await mismatchDialog(win.page).getByText("Connected as").count()).toBe(0);

    await close(win.page);
    await mismatchDialog(win.page).waitFor({ state: "detached" });
    expect(await win.callsTo("disconnect_google_drive")).toHaveLength(0);
    expect(await win.callsTo("open_drive_file")).toHaveLength(1);
  });
});
