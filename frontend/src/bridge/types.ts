// Records exchanged with the back end, in the JSON form it writes them. Service records keep the
// service's snake_case keys; the application's own records use camelCase.

export type ErrorKind = "auth" | "api" | "payment" | "io" | "state" | "integration";

/** A failed command as the back end reports it. Any other keys of a received record are kept. */
export interface AppError {
  kind: ErrorKind | (string & {});
  message: string;
}

export type PdfSource = "drag-drop" | "file-picker" | "file-association" | "single-instance" | "drive-open-with";

export interface PdfInfo {
  name: string;
  path: string;
  /** Shown instead of the folder ("Google Drive"); the key is absent when there is none. */
  source_label?: string;
}

export interface Settings {
  alwaysOnTop: boolean;
  finderQuickAction: boolean;
}

/** Absent or null leaves a setting unchanged. */
export interface SettingsPatch {
  alwaysOnTop?: boolean | null;
  finderQuickAction?: boolean | null;
}

export interface Profile {
  id: string;
  name: string;
  files_count: number;
}

export interface AccountMe {
  email: string;
  name: string;
}

export interface FillingStatus {
  status: string | null;
  fields_filled: number | null;
  fields_total: number | null;
}

export interface SessionStatus {
  /** Null while the session is pending; "completed" and "failed" end it. */
  status: string | null;
  filling_status: FillingStatus | null;
}

export interface GoogleServiceStatus {
  connected: boolean;
  email: string | null;
}

export interface DrivePickerParams {
  fileId: string;
  fileName: string;
  parentId: string | null;
}

export interface DriveOpenWithRequest {
  fileId: string;
  userId: string;
  resourceKey: string | null;
}

export interface DownloadProgress {
  downloaded: number;
  /** Null when the download did not announce its size. */
  total: number | null;
}

export interface ReleaseNotes {
  version: string;
  /** Markdown. */
  body: string;
  publishedAt: string | null;
}

export interface FillRequestArgs {
  textInfo: string;
  profileIds: string[];
  filePaths: string[];
}

export interface UploadToDriveArgs {
  localPath: string;
  folderId: string | null;
}
