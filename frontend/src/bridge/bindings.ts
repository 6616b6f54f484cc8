// Generated from the command catalogue by quillbird-bindings (`make bindings`). Do not edit.
import type { BridgeChannel } from "./transport";

/**
 * Categorized error kind exposed to the frontend.
 *
 * Serialized as the `kind` field of `AppError` using the same lowercase
 * strings the previous hand-written serializer produced.
 */
export type ErrorKind =
  /** Authentication errors: expired tokens, failed OAuth, missing credentials. */
  | "auth"
  /** API errors: non-2xx responses, JSON parse failures. */
  | "api"
  /** Payment errors: insufficient credits, plan limits reached. */
  | "payment"
  /** File system errors: read/write failures, missing paths. */
  | "io"
  /** Internal state errors: mutex lock poisoning. */
  | "state"
  /** External integration errors (Google Drive). */
  | "integration";

/**
 * Categorized application error returned from all commands.
 *
 * Carries a user-facing `message` and an optional `diagnostic` string for logging.
 * Errors derived from HTTP responses also carry the originating status code, so
 * retry decisions stay typed instead of inspecting diagnostic strings.
 * Only `{ "kind": "<kind>", "message": "<msg>" }` is serialized to the frontend;
 * `diagnostic` and `retryable_status` stay in the backend.
 */
export interface AppError {
  /** Categorized error kind. */
  kind: ErrorKind;
  /** User-facing message (human-readable, never technical). */
  message: string;
}

/** Metadata about the currently selected PDF file, sent to the frontend. */
export interface PdfInfo {
  /** File name without directory path (e.g. `form.pdf`). */
  name: string;
  /** Absolute path to the file on disk. */
  path: string;
  /** Optional human-readable source label (e.g. "Google Drive"). */
  source_label?: string;
}

/**
 * Entry path through which a PDF was delivered to the app.
 *
 * Serves as a structured label in the log lines of `set_pdf_path` and
 * `accept_external_pdf`.
 */
export type PdfSource =
  /** Frontend drag-and-drop onto the webview */
  | "drag-drop"
  /** Frontend native file picker dialog. */
  | "file-picker"
  /** macOS file association, delivered by the framework's file-opened run event. */
  | "file-association"
  /** Second app instance forwarding its CLI path to the running instance. */
  | "single-instance"
  /** Google Drive "Open with" deep link from the Drive UI. */
  | "drive-open-with";

/** A user profile used to pre-fill form fields (sent to the frontend). */
export interface Profile {
  /** Unique profile identifier. */
  id: string;
  /** Human-readable profile name. */
  name: string;
  /** Number of files attached to this profile. */
  files_count: number;
}

/** Tracks the progress of form field population during a fill session. */
export interface FillingStatus {
  /** Filling phase status (e.g., `"started"`, `"completed"`). */
  status: string | null;
  /** Number of form fields populated so far. */
  fields_filled: number | null;
  /** Total number of form fields to populate. */
  fields_total: number | null;
}

/** Current status of a fill session returned by `GET /v1/sessions/:id`. */
export interface SessionStatus {
  /** Session status string (e.g., `"completed"`, `"failed"`), or `None` if pending. */
  status: string | null;
  /** Progress details for the fill operation, or `None` before filling begins. */
  filling_status: FillingStatus | null;
}

/** User account information returned by `GET /v1/account/me`. */
export interface AccountMe {
  /** User's email address. */
  email: string;
  /** User's display name. */
  name: string;
}

/**
 * Persisted application settings.
 *
 * Each field represents a user-configurable preference.
 * Adding a new setting requires a field here, an optional field in `SettingsPatch`,
 * a default value, and a line in `Settings::apply`.
 */
export interface Settings {
  /** Whether the app window stays above all other windows. */
  alwaysOnTop: boolean;
  /** Whether the Finder Quick Action is installed (macOS only). */
  finderQuickAction: boolean;
}

/** Partial settings update - only provided fields are applied. */
export interface SettingsPatch {
  /** New value for the always-on-top preference. */
  alwaysOnTop?: boolean | null;
  /** New value for the Finder Quick Action preference (macOS only). */
  finderQuickAction?: boolean | null;
}

/** Connection status for any Google service. */
export interface GoogleServiceStatus {
  /** Whether the service is currently connected. */
  connected: boolean;
  /** Email address of the connected Google account. */
  email: string | null;
}

/** File selected by the user in the Google Drive picker. */
export interface DrivePickerParams {
  /** Google Drive file ID. */
  fileId: string;
  /** Human-readable file name as shown in Google Drive. */
  fileName: string;
  /** Parent folder ID, or `None` for files in the user's Drive root. */
  parentId: string | null;
}

/** Download progress streamed over a channel to the open-with flow. */
export interface DownloadProgress {
  /** Bytes written so far. */
  downloaded: number;
  /** Total bytes when the server sends `Content-Length`, otherwise `None`. */
  total: number | null;
}

/** A parsed `quillbird://drive-open` request from the Drive UI web bridge. */
export interface DriveOpenWithRequest {
  /** Google Drive file ID to open. */
  fileId: string;
  /**
   * Google account id (the OIDC `sub`) the file belongs to, used to verify
   * the connected Drive account matches the one that initiated the open.
   */
  userId: string;
  /** Resource key for link-shared files, or `None` when the file has none. */
  resourceKey: string | null;
}

/** Release notes for a specific app version, serialized to the frontend. */
export interface ReleaseNotes {
  /** Semantic version string (e.g., "1.5.3"). */
  version: string;
  /** Markdown-formatted release notes body. */
  body: string;
  /** ISO 8601 publication date, if available. */
  publishedAt: string | null;
}

/** What a command takes when it takes nothing. */
export type NoArgs = Record<string, never>;

/** Every command: the arguments the page sends (camelCase keys) and the value it receives. */
export interface Commands {
  /**
   * Initiates the OAuth 2.1 PKCE flow: opens the browser for user authorization,
   * waits for the deep-link callback, exchanges the code for tokens, and persists them.
   */
  start_oauth_flow: { args: NoArgs; result: null };
  /** Cancels a pending OAuth flow. */
  cancel_oauth_flow: { args: NoArgs; result: null };
  /**
   * Returns `true` if the user has a valid (or refreshable) session.
   *
   * Treats refresh failure as `not authenticated` so the route guard can
   * redirect to `/auth` instead of surfacing a startup error boundary.
   */
  get_auth_status: { args: NoArgs; result: boolean };
  /** Explicitly refreshes the access token using the stored refresh token. */
  refresh_access_token: { args: NoArgs; result: null };
  /** Clears all stored tokens, effectively signing the user out. */
  logout: { args: NoArgs; result: null };
  /** Returns metadata about the currently selected PDF, or `None` if no file is loaded. */
  get_pdf_info: { args: NoArgs; result: PdfInfo | null };
  /** Sets the current PDF path from the frontend (drag-and-drop or file picker). */
  set_pdf_path: { args: { path: string; source: PdfSource }; result: null };
  /** Clears the currently selected PDF, returning the app to the empty state. */
  clear_pdf_path: { args: NoArgs; result: null };
  /** Fetches the list of active profiles from the Quillbird API. */
  get_profiles: { args: NoArgs; result: Profile[] };
  /**
   * Uploads the selected PDF and creates a fill session.
   * Returns the session ID for status polling.
   */
  submit_fill: { args: { textInfo: string; profileIds: string[]; filePaths: string[] }; result: string };
  /** Polls the current status of a fill session. */
  check_status: { args: { sessionId: string }; result: SessionStatus };
  /**
   * Downloads the filled PDF and saves it next to the original file as `<name>_filled.pdf`.
   * Returns the absolute path to the saved file.
   */
  download_filled: { args: { sessionId: string }; result: string };
  /** Fetches the authenticated user's name and email. */
  get_account_me: { args: NoArgs; result: AccountMe };
  /** Opens a file at the given path with the system's default application. */
  open_file: { args: { path: string }; result: null };
  /**
   * Returns file sizes in bytes for the given paths.
   * Returns `None` for files that cannot be read (missing, locked, or inaccessible).
   *
   * Sizes are 64-bit floating-point numbers: the frontend uses them as plain numbers
   * for display, and they hold byte counts exactly up to 2^53 (about 9 PB), far
   * beyond any real form file.
   */
  get_file_sizes: { args: { paths: string[] }; result: (number | null)[] };
  /** Returns the current settings without applying side-effects. */
  get_settings: { args: NoArgs; result: Settings };
  /**
   * Merges a partial patch into stored settings, persists, and applies side-effects.
   *
   * Returns the full updated settings so the frontend can sync its store.
   */
  update_settings: { args: { patch: SettingsPatch }; result: Settings };
  /**
   * Loads stored settings and applies them to the window.
   *
   * Called by the frontend after authentication to activate
   * the user's saved preferences.
   */
  apply_settings: { args: NoArgs; result: Settings };
  /**
   * Updates the fill guard state.
   *
   * Called by the frontend when a fill operation starts (`active = true`)
   * or finishes (`active = false`).
   */
  set_fill_active: { args: { active: boolean }; result: null };
  /** Initiates the Google OAuth PKCE flow and connects Google Drive. */
  connect_google_drive: { args: NoArgs; result: GoogleServiceStatus };
  /** Cancels a pending Google Drive OAuth flow by signaling the cancel channel. */
  cancel_google_drive_connect: { args: NoArgs; result: null };
  /** Disconnects Google Drive by clearing all stored tokens. */
  disconnect_google_drive: { args: NoArgs; result: null };
  /** Returns the current Google Drive connection status. */
  get_google_drive_status: { args: NoArgs; result: GoogleServiceStatus };
  /** Returns a valid Google Drive OAuth access token, refreshing it if expired. */
  get_google_drive_access_token: { args: NoArgs; result: string };
  /**
   * Opens the Google Drive picker in the system browser and returns the
   * file selected by the user.
   */
  open_drive_picker: { args: NoArgs; result: DrivePickerParams };
  /** Cancels a pending Google Drive picker flow. */
  cancel_drive_picker: { args: NoArgs; result: null };
  /**
   * Selects a PDF from Google Drive: downloads it to ~/Downloads, validates,
   * updates app state, and returns PDF metadata.
   */
  select_drive_pdf: { args: { fileId: string; fileName: string; parentId?: string | null }; result: PdfInfo };
  /**
   * Opens a PDF from a Google Drive "Open with" deep link: verifies the
   * connected account matches the file's owner, streams the download with
   * progress, validates the PDF, and loads it into the app.
   */
  open_drive_file: { args: { fileId: string; userId: string; resourceKey?: string | null; onProgress: BridgeChannel<DownloadProgress> }; result: PdfInfo };
  /** Requests cancellation of the in-flight Google Drive "Open with" download. */
  cancel_drive_open: { args: NoArgs; result: null };
  /**
   * Drains and returns a `drive-open` request stashed before the frontend was
   * listening (cold start), or `None`. The frontend calls this on mount so a
   * deep link delivered before its listener attached is not lost.
   */
  take_pending_drive_open: { args: NoArgs; result: DriveOpenWithRequest | null };
  /**
   * Uploads a local file to Google Drive. Falls back to the original folder
   * if the PDF was selected from Drive.
   */
  upload_to_drive: { args: { localPath: string; folderId?: string | null }; result: null };
  /** Opens the settings window, or focuses it if already open. */
  open_settings_window: { args: NoArgs; result: null };
  /**
   * Fetches release notes for a specific version (cached or from GitHub).
   *
   * Checks the local cache first. On a cache miss, fetches from the
   * GitHub Releases API, caches the result, and returns it.
   */
  get_release_notes: { args: { version: string }; result: ReleaseNotes };
  /**
   * Checks whether the user should see "What's New" on this launch.
   *
   * Returns `true` if the current app version differs from the last
   * acknowledged version. On first install, silently records
   * the current version and returns `false`. On upgrade from a version
   * that lacked this feature, detects prior app data and shows the dialog.
   */
  check_whats_new: { args: NoArgs; result: boolean };
  /** Records that the user has seen the current version's release notes. */
  acknowledge_version: { args: NoArgs; result: null };
}

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K]["args"];
export type CommandResult<K extends CommandName> = Commands[K]["result"];
