const KIB = 1024;
const MIB = 1024 * 1024;

/** "0 B", "1.5 KB", "20.0 MB": one decimal from KB on, and no unit above MB. */
export function formatBytes(bytes: number): string {
  if (bytes < KIB) return `${bytes} B`;
  if (bytes < MIB) return `${(bytes / KIB).toFixed(1)} KB`;
  return `${(bytes / MIB).toFixed(1)} MB`;
}

/** From the last dot to the end, lower-cased (".pdf"); "" without a dot. The whole text counts, folders included. */
export function fileExtension(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot === -1 ? "" : name.slice(dot).toLowerCase();
}
