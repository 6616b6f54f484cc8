import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

/** Joins class names given as strings, lists or condition maps; of two utilities for the same style, the later wins. */
export function joinClassNames(...parts: ClassValue[]): string {
  return twMerge(clsx(parts));
}
