// Scenario set-ups shared by the browser tests. Each runs inside the page: it uses only its argument and globals.
import type { FakeHost } from "@/test/fake-host";

/**
 * A signed-in window whose back end keeps a current PDF like the real one: setting or clearing it
 * answers and then emits "pdf-changed".
 */
export function signedIn(host: FakeHost) {
  let current: { name: string; path: string; source_label?: string } | null = null;
  const changed = () => {
    void Promise.resolve().then(() => {
      host.emit("pdf-changed");
    });
  };
  host.answer("get_auth_status", true);
  host.answer("get_account_me", { name: "ada Lovelace", email: "ada@example.com" });
  host.answer("apply_settings", { alwaysOnTop: false, finderQuickAction: false });
  host.answer("get_pdf_info", () => current);
  host.answer("set_pdf_path", (args: Record<string, unknown>) => {
    const pdfPath = String(args.path);
    current = { name: pdfPath.slice(pdfPath.lastIndexOf("/") + 1), path: pdfPath };
    changed();
    return null;
  });
  host.answer("clear_pdf_path", () => {
    current = null;
    changed();
    return null;
  });
  // As the back end: a session fills the PDF current when it was submitted and saves beside that PDF.
  const sessionPdfs = new Map<string, string>();
  host.answer("submit_fill", () => {
    // eslint-disable-next-line @typescript-eslint/only-throw-error -- the host rejects with an error record
    if (current === null) throw { kind: "io", message: "No PDF file selected." };
    const sessionId = `session-${String(sessionPdfs.size + 1)}`;
    sessionPdfs.set(sessionId, current.path);
    return sessionId;
  });
  host.answer("download_filled", (args: Record<string, unknown>) =>
    sessionPdfs.get(String(args.sessionId))?.replace(/\.pdf$/i, "_filled.pdf"),
  );
  host.answer("get_google_drive_status", { connected: false, email: null });
  host.answer("get_profiles", []);
  host.answer("set_fill_active", null);
  host.answer("get_file_sizes", (args: Record<string, unknown>) => (args.paths as string[]).map(() => 2048));
  host.answer("open_settings_window", null);
  host.answer("open_file", null);
  host.answer("logout", null);
  host.answer("plugin:opener|open_url", null);
  host.answer("plugin:dialog|ask", true);
  window.__hooks.setPdf = (info) => {
    current = info as typeof current;
    changed();
  };
}

/** As `signedIn`, with a PDF already loaded. */
export function withPdf() {
  window.__hooks.setPdf?.({ name: "tax.pdf", path: "/home/ann/forms/tax.pdf" });
}

/** Connected to Google Drive as ann@gmail.com. */
export function driveConnected(host: FakeHost) {
  host.answer("get_google_drive_status", { connected: true, email: "ann@gmail.com" });
}

/**
 * Defines `window.__hold(host, cmd)`: from then on each call of cmd waits until the test settles it through
 * `window.__hooks[cmd]` (resolve) or `window.__hooks[cmd + ":fail"]` (reject) of the latest call.
 */
export function holdable() {
  window.__hold = (host, cmd) => {
    host.answer(
      cmd,
      () =>
        new Promise((resolve, reject) => {
          window.__hooks[cmd] = resolve;
          window.__hooks[`${cmd}:fail`] = reject;
        }),
    );
  };
}
