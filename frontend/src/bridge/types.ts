// Records exchanged with the back end. Their declarations are generated from the command catalogue
// (bindings.ts); this module adds the page's own view of an error record and names for argument groups.
import type { AppError as AppErrorRecord, CommandArgs, ErrorKind } from "./bindings";

export type {
  AccountMe,
  DownloadProgress,
  DriveOpenWithRequest,
  DrivePickerParams,
  ErrorKind,
  FillingStatus,
  GoogleServiceStatus,
  PdfInfo,
  PdfSource,
  Profile,
  ReleaseNotes,
  SessionStatus,
  Settings,
  SettingsPatch,
} from "./bindings";

/**
 * A failed command as the page receives it: the back end's record, or one made from a bridge failure.
 * Received records are not checked, so any other kind or key they carry is kept.
 */
export interface AppError extends Omit<AppErrorRecord, "kind"> {
  kind: ErrorKind | (string & {});
}

export type FillRequestArgs = CommandArgs<"submit_fill">;
export type UploadToDriveArgs = CommandArgs<"upload_to_drive">;
