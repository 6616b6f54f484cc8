import { describe, expect, it } from "vitest";
import { errorMessage, isAppError } from "./errors";

describe("isAppError", () => {
  it.each([
    { name: "a record", value: { kind: "io", message: "Gone." }, expected: true },
    { name: "extra keys", value: { kind: "api", message: "x", status: 500 }, expected: true },
    { name: "values are not checked", value: { kind: null, message: 3 }, expected: true },
    { name: "no kind", value: { message: "x" }, expected: false },
    { name: "no message", value: { kind: "api" }, expected: false },
    { name: "a plain text", value: "Command foo not found", expected: false },
    { name: "null", value: null, expected: false },
  ])("$name -> $expected", ({ value, expected }) => {
    expect(isAppError(value)).toBe(expected);
  });
});

describe("errorMessage", () => {
  it.each([
    { name: "an error record", value: { kind: "auth", message: "Sign in canceled." }, expected: "Sign in canceled." },
    { name: "a thrown error", value: new TypeError("bad"), expected: "bad" },
    { name: "a plain text", value: "Command foo not found", expected: "Fallback." },
    { name: "undefined", value: undefined, expected: "Fallback." },
  ])("$name -> $expected", ({ value, expected }) => {
    expect(errorMessage(value, "Fallback.")).toBe(expected);
  });
});
