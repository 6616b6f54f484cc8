/** True in the macOS web view, for shortcut labels and Finder hints. */
export const isMac: boolean = navigator.userAgent.includes("Macintosh");
