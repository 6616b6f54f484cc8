// One binding group per back-end area, so screens call operations rather than spelling out
// command names and argument keys. Groups hold no state.
import { callCommand } from "./call-command";
import type { BridgeChannel } from "./transport";
import type {
  DownloadProgress,
  DriveOpenWithRequest,
  DrivePickerParams,
  FillRequestArgs,
  PdfSource,
  SettingsPatch,
  UploadToDriveArgs,
} from "./types";

export const authCommands = {
  getStatus: () => callCommand("get_auth_status"),
  startOAuthFlow: () => callCommand("start_oauth_flow"),
  cancelOAuthFlow: () => callCommand("cancel_oauth_flow"),
  logout: () => callCommand("logout"),
} as const;

export const pdfCommands = {
  getInfo: () => callCommand("get_pdf_info"),
  setPdfPath: (path: string, source: PdfSource) => callCommand("set_pdf_path", { path, source }),
  clearPdf: () => callCommand("clear_pdf_path"),
  openFile: (path: string) => callCommand("open_file", { path }),
} as const;

export const driveCommands = {
  connect: () => callCommand("connect_google_drive"),
  cancelConnect: () => callCommand("cancel_google_drive_connect"),
  disconnect: () => callCommand("disconnect_google_drive"),
  getStatus: () => callCommand("get_google_drive_status"),
  getAccessToken: () => callCommand("get_google_drive_access_token"),
  openPicker: () => callCommand("open_drive_picker"),
  cancelPicker: () => callCommand("cancel_drive_picker"),
  /** Takes the picker's answer as it came. */
  selectPdf: (params: DrivePickerParams) => callCommand("select_drive_pdf", { ...params }),
  openDriveFile: (request: DriveOpenWithRequest, onProgress: BridgeChannel<DownloadProgress>) =>
    callCommand("open_drive_file", {
      fileId: request.fileId,
      userId: request.userId,
      resourceKey: request.resourceKey,
      onProgress,
    }),
  cancelOpen: () => callCommand("cancel_drive_open"),
  takePendingDriveOpen: () => callCommand("take_pending_drive_open"),
  uploadToDrive: (args: UploadToDriveArgs) => callCommand("upload_to_drive", { ...args }),
} as const;

export const accountCommands = {
  getAccountMe: () => callCommand("get_account_me"),
} as const;

export const settingsCommands = {
  get: () => callCommand("get_settings"),
  update: (patch: SettingsPatch) => callCommand("update_settings", { patch }),
  apply: () => callCommand("apply_settings"),
} as const;

export const releaseNotesCommands = {
  get: (version: string) => callCommand("get_release_notes", { version }),
  checkWhatsNew: () => callCommand("check_whats_new"),
  acknowledge: () => callCommand("acknowledge_version"),
} as const;

export const fillCommands = {
  /** Resolves with the new fill session's id. */
  submit: (args: FillRequestArgs) => callCommand("submit_fill", { ...args }),
  /** One size in bytes per path, in order; null where a file cannot be read. */
  getFileSizes: (paths: string[]) => callCommand("get_file_sizes", { paths }),
  checkStatus: (sessionId: string) => callCommand("check_status", { sessionId }),
  /** Resolves with the saved file's path. */
  downloadFilled: (sessionId: string) => callCommand("download_filled", { sessionId }),
  setFillActive: (active: boolean) => callCommand("set_fill_active", { active }),
} as const;

export const profileCommands = {
  getAll: () => callCommand("get_profiles"),
} as const;
