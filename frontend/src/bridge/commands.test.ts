import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeHost, type FakeHost } from "@/test/fake-host";
import {
  accountCommands,
  authCommands,
  driveCommands,
  fillCommands,
  pdfCommands,
  profileCommands,
  releaseNotesCommands,
  settingsCommands,
} from "./commands";
import { getTransport, setTransport } from "./transport";
import type { DownloadProgress } from "./types";

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
});
afterEach(() => {
  setTransport(null);
});

// The names and argument keys are the contract with the back end: a slip here fails only at run time.
describe("binding groups", () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ["authCommands.getStatus", authCommands.getStatus, "get_auth_status", {}],
    ["authCommands.startOAuthFlow", authCommands.startOAuthFlow, "start_oauth_flow", {}],
    ["authCommands.cancelOAuthFlow", authCommands.cancelOAuthFlow, "cancel_oauth_flow", {}],
    ["authCommands.logout", authCommands.logout, "logout", {}],
    ["pdfCommands.getInfo", pdfCommands.getInfo, "get_pdf_info", {}],
    [
      "pdfCommands.setPdfPath",
      () => pdfCommands.setPdfPath("/docs/w9.pdf", "drag-drop"),
      "set_pdf_path",
      { path: "/docs/w9.pdf", source: "drag-drop" },
    ],
    ["pdfCommands.clearPdf", pdfCommands.clearPdf, "clear_pdf_path", {}],
    ["pdfCommands.openFile", () => pdfCommands.openFile("/docs/w9_filled.pdf"), "open_file", { path: "/docs/w9_filled.pdf" }],
    ["driveCommands.connect", driveCommands.connect, "connect_google_drive", {}],
    ["driveCommands.cancelConnect", driveCommands.cancelConnect, "cancel_google_drive_connect", {}],
    ["driveCommands.disconnect", driveCommands.disconnect, "disconnect_google_drive", {}],
    ["driveCommands.getStatus", driveCommands.getStatus, "get_google_drive_status", {}],
    ["driveCommands.getAccessToken", driveCommands.getAccessToken, "get_google_drive_access_token", {}],
    ["driveCommands.openPicker", driveCommands.openPicker, "open_drive_picker", {}],
    ["driveCommands.cancelPicker", driveCommands.cancelPicker, "cancel_drive_picker", {}],
    [
      "driveCommands.selectPdf",
      () => driveCommands.selectPdf({ fileId: "f1", fileName: "Lease.pdf", parentId: null }),
      "select_drive_pdf",
      { fileId: "f1", fileName: "Lease.pdf", parentId: null },
    ],
    ["driveCommands.cancelOpen", driveCommands.cancelOpen, "cancel_drive_open", {}],
    ["driveCommands.takePendingDriveOpen", driveCommands.takePendingDriveOpen, "take_pending_drive_open", {}],
    [
      "driveCommands.uploadToDrive",
      () => driveCommands.uploadToDrive({ localPath: "/docs/w9_filled.pdf", folderId: null }),
      "upload_to_drive",
      { localPath: "/docs/w9_filled.pdf", folderId: null },
    ],
    ["accountCommands.getAccountMe", accountCommands.getAccountMe, "get_account_me", {}],
    ["settingsCommands.get", settingsCommands.get, "get_settings", {}],
    [
      "settingsCommands.update",
      () => settingsCommands.update({ alwaysOnTop: true }),
      "update_settings",
      { patch: { alwaysOnTop: true } },
    ],
    ["settingsCommands.apply", settingsCommands.apply, "apply_settings", {}],
    ["releaseNotesCommands.get", () => releaseNotesCommands.get("1.9.0"), "get_release_notes", { version: "1.9.0" }],
    ["releaseNotesCommands.checkWhatsNew", releaseNotesCommands.checkWhatsNew, "check_whats_new", {}],
    ["releaseNotesCommands.acknowledge", releaseNotesCommands.acknowledge, "acknowledge_version", {}],
    [
      "fillCommands.submit",
      () => fillCommands.submit({ textInfo: "", profileIds: ["p1"], filePaths: ["/docs/id.png"] }),
      "submit_fill",
      { textInfo: "", profileIds: ["p1"], filePaths: ["/docs/id.png"] },
    ],
    ["fillCommands.getFileSizes", () => fillCommands.getFileSizes(["/a", "/b"]), "get_file_sizes", { paths: ["/a", "/b"] }],
    ["fillCommands.checkStatus", () => fillCommands.checkStatus("s-42"), "check_status", { sessionId: "s-42" }],
    ["fillCommands.downloadFilled", () => fillCommands.downloadFilled("s-42"), "download_filled", { sessionId: "s-42" }],
    ["fillCommands.setFillActive", () => fillCommands.setFillActive(false), "set_fill_active", { active: false }],
    ["profileCommands.getAll", profileCommands.getAll, "get_profiles", {}],
  ])("%s calls %s", async (_operation, operation, cmd, args) => {
    host.answer(cmd, null);
    await operation();
    expect(host.calls).toEqual([{ cmd, args }]);
  });

  it("openDriveFile passes the request and a progress channel that receives the download's messages", async () => {
    const progress: DownloadProgress[] = [];
    const channel = getTransport().createChannel<DownloadProgress>((message) => progress.push(message));
    host.answer("open_drive_file", (args: Record<string, unknown>) => {
      host.sendToChannel(args.onProgress, { downloaded: 0, total: 2048 });
      host.sendToChannel(args.onProgress, { downloaded: 2048, total: 2048 });
      return { name: "Lease.pdf", path: "/home/ann/Downloads/Lease.pdf", source_label: "Google Drive" };
    });

    const info = await driveCommands.openDriveFile({ fileId: "f1", userId: "u1", resourceKey: null }, channel);

    expect(info.source_label).toBe("Google Drive");
    expect(host.callsTo("open_drive_file")).toEqual([
      { fileId: "f1", userId: "u1", resourceKey: null, onProgress: { __quillbirdChannel: channel.id } },
    ]);
    expect(progress).toEqual([
      { downloaded: 0, total: 2048 },
      { downloaded: 2048, total: 2048 },
    ]);
  });
});
