import type { AppError } from "./types";

/** True for any non-null object with both a `kind` and a `message` key; their values are not checked. */
export function isAppError(value: unknown): value is AppError {
  return typeof value === "object" && value !== null && "kind" in value && "message" in value;
}

/** The message of an error record or a thrown error; `fallback` for anything else. */
export function errorMessage(value: unknown, fallback: string): string {
  if (isAppError(value) || value instanceof Error) return value.message;
  return fallback;
}
