import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

/** Joins class names given as strings, lists or condition maps; of two utilities for the same style, the later wins. */
export function joinClassNames(...parts: ClassValue[]): string {
  return twMerge(clsx(parts));
}

/**
 * Builds the merger's class table, which its first call would otherwise build in the middle of drawing (about
 * 20 ms in the web view). Meant for a moment the page spends waiting anyway.
 */
export function prepareClassNames(): void {
  twMerge("");
}
