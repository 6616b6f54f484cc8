import { describe, expect, it } from "vitest";
import { joinClassNames } from "./class-names";

describe("joinClassNames", () => {
  it.each([
    { name: "strings", parts: ["a", "b"], joined: "a b" },
    { name: "lists and condition maps", parts: [["a", "b"], { c: true, d: false }], joined: "a b c" },
    { name: "empty and false entries", parts: ["", false, null, undefined, 0, "a"], joined: "a" },
    { name: "a later utility for the same property wins", parts: ["px-2 py-1", "px-4"], joined: "py-1 px-4" },
    { name: "conflicts inside one condition map", parts: ["text-sm", { "text-lg": true }], joined: "text-lg" },
  ])("$name", ({ parts, joined }) => {
    expect(joinClassNames(...parts)).toBe(joined);
  });
});
