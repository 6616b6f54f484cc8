// One binding group per back-end area, so screens call operations rather than spelling out
// command names and argument keys. Groups hold no state.
import { callCommand } from "./call-command";
import type { BridgeChannel } from "./transport";
import type {
  AccountMe,
  DownloadProgress,
  DriveOpenWithRequest,
  DrivePickerParams,
  FillRequestArgs,
  GoogleServiceStatus,
  PdfInfo,
  PdfSource,
  Profile,
  ReleaseNotes,
  SessionStatus,
  Settings,
  SettingsPatch,
  UploadToDriveArgs,
} from "./types";

export const authCommands = {
  getStatus: () => callCommand<boolean>("get_auth_status"),
  startOAuthFlow: () => callCommand<null>("start_oauth_flow"),
  cancelOAuthFlow: () => callCommand<null>("cancel_oauth_flow"),
  logout: () => callCommand<null>("logout"),
} as const;

export const pdfCommands = {
  getInfo: () => callCommand<PdfInfo | null>("get_pdf_info"),
  setPdfPath: (path: string, source: PdfSource) => callCommand<null>("set_pdf_path", { path, source }),
  clearPdf: () => callCommand<null>("clear_pdf_path"),
  openFile: (path: string) => callCommand<null>("open_file", { path }),
} as const;

export const driveCommands = {
  connect: () => callCommand<GoogleServiceStatus>("connect_google_drive"),
  cancelConnect: () => callCommand<null>("cancel_google_drive_connect"),
  disconnect: () => callCommand<null>("disconnect_google_drive"),
  getStatus: () => callCommand<GoogleServiceStatus>("get_google_drive_status"),
  getAccessToken: () => callCommand<string>("get_google_drive_access_token"),
  openPicker: () => callCommand<DrivePickerParams>("open_drive_picker"),
  cancelPicker: () => callCommand<null>("cancel_drive_picker"),
  /** Takes the picker's answer as it came. */
  selectPdf: (params: DrivePickerParams) => callCommand<PdfInfo>("select_drive_pdf", { ...params }),
  openDriveFile: (request: DriveOpenWithRequest, onProgress: BridgeChannel<DownloadProgress>) =>
    callCommand<PdfInfo>("open_drive_file", {
      fileId: request.fileId,
      userId: request.userId,
      resourceKey: request.resourceKey,
      onProgress,
    }),
  cancelOpen: () => callCommand<null>("cancel_drive_open"),
  takePendingDriveOpen: () => callCommand<DriveOpenWithRequest | null>("take_pending_drive_open"),
  uploadToDrive: (args: UploadToDriveArgs) => callCommand<null>("upload_to_drive", { ...args }),
} as const;

export const accountCommands = {
  getAccountMe: () => callCommand<AccountMe>("get_account_me"),
} as const;

export const settingsCommands = {
  get: () => callCommand<Settings>("get_settings"),
  update: (patch: SettingsPatch) => callCommand<Settings>("update_settings", { patch }),
  apply: () => callCommand<Settings>("apply_settings"),
} as const;

export const releaseNotesCommands = {
  get: (version: string) => callCommand<ReleaseNotes>("get_release_notes", { version }),
  checkWhatsNew: () => callCommand<boolean>("check_whats_new"),
  acknowledge: () => callCommand<null>("acknowledge_version"),
} as const;

export const fillCommands = {
  /** Resolves with the new fill session's id. */
  submit: (args: FillRequestArgs) => callCommand<string>("submit_fill", { ...args }),
  /** One size in bytes per path, in order; null where a file cannot be read. */
  getFileSizes: (paths: string[]) => callCommand<(number | null)[]>("get_file_sizes", { paths }),
  checkStatus: (sessionId: string) => callCommand<SessionStatus>("check_status", { sessionId }),
  /** Resolves with the saved file's path. */
  downloadFilled: (sessionId: string) => callCommand<string>("download_filled", { sessionId }),
  setFillActive: (active: boolean) => callCommand<null>("set_fill_active", { active }),
} as const;

export const profileCommands = {
  getAll: () => callCommand<Profile[]>("get_profiles"),
} as const;
