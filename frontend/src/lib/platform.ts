/** True in the macOS web view, for shortcut labels and Finder hints. */
export const isMac: boolean = navigator.userAgent.includes("Macintosh");

/** True in the Linux web view, for the file manager hint. */
export const isLinux: boolean = !isMac && navigator.userAgent.includes("Linux");
