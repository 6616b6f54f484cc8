import { fileExtension, formatBytes } from "@/lib/format";
import { fileNameOf } from "@/lib/paths";

export interface SourceFile {
  name: string;
  path: string;
  size: number;
}

export const sourceFileLimits = {
  maxFiles: 10,
  maxTotalBytes: 20 * 1024 * 1024,
  allowedExtensions: [".pdf", ".docx", ".doc", ".txt", ".xlsx", ".xls", ".csv"],
} as const;

export const UNSUPPORTED_TYPE_MESSAGE = `Unsupported file type. Allowed: ${sourceFileLimits.allowedExtensions.join(", ")}`;
export const SOME_SKIPPED_MESSAGE = "Some files were skipped (unsupported type).";
export const SOME_UNREADABLE_MESSAGE = "Some files couldn't be read and were skipped.";

/** What a drop leaves for adding: the paths with an allowed extension, and whether any were left out. */
export function filterDroppedSources(paths: readonly string[]): { kept: string[]; skipped: boolean } {
  const allowed: readonly string[] = sourceFileLimits.allowedExtensions;
  const kept = paths.filter((path) => allowed.includes(fileExtension(path)));
  return { kept, skipped: kept.length < paths.length };
}

export type AddPlan =
  | { ok: true; files: SourceFile[]; someUnreadable: boolean }
  | { ok: false; message: string; someUnreadable: boolean };

/** Checks one batch against the list it would join; the batch is taken whole or not at all. */
export function planAddFiles(current: readonly SourceFile[], paths: readonly string[], sizes: readonly (number | null)[]): AddPlan {
  const readable = paths.flatMap((path, index) => {
    const size = sizes[index];
    return size === null || size === undefined ? [] : [{ path, size }];
  });
  if (readable.length === 0) return { ok: false, message: "Selected files could not be read.", someUnreadable: false };
  const someUnreadable = readable.length < paths.length;

  const seen = new Set(current.map((file) => file.path));
  const fresh: SourceFile[] = [];
  for (const { path, size } of readable) {
    if (seen.has(path)) continue;
    seen.add(path);
    fresh.push({ name: fileNameOf(path), path, size });
  }
  if (fresh.length === 0) return { ok: false, message: "These files are already added.", someUnreadable };

  const files = [...current, ...fresh];
  if (files.length > sourceFileLimits.maxFiles) {
    return { ok: false, message: `Maximum ${sourceFileLimits.maxFiles} files allowed.`, someUnreadable };
  }
  const total = files.reduce((sum, file) => sum + file.size, 0);
  if (total > sourceFileLimits.maxTotalBytes) {
    return { ok: false, message: `Total size exceeds ${formatBytes(sourceFileLimits.maxTotalBytes)}.`, someUnreadable };
  }
  return { ok: true, files, someUnreadable };
}
