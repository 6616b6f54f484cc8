import { describe, expect, it } from "vitest";
import { fileExtension, formatBytes } from "./format";

describe("formatBytes", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1_048_575, "1024.0 KB"],
    [1_048_576, "1.0 MB"],
    [20_971_520, "20.0 MB"],
    [5 * 1024 ** 3, "5120.0 MB"],
  ])("%i bytes -> %s", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});

describe("fileExtension", () => {
  it.each([
    ["no dot", "README", ""],
    ["upper case", "form.PDF", ".pdf"],
    ["two dots", "tax.return.2024.PDF", ".pdf"],
    ["dot in a folder, none in the file", "/home/ann/my.docs/notes", ".docs/notes"],
    ["trailing dot", "draft.", "."],
  ])("%s: %s -> %j", (_case, name, extension) => {
    expect(fileExtension(name)).toBe(extension);
  });
});
