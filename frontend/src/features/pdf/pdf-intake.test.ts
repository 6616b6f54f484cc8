import { describe, expect, it } from "vitest";
import { choosePdfFromDrop } from "./pdf-intake";

describe("choosePdfFromDrop", () => {
  it.each([
    { name: "letter case is ignored", paths: ["/f/Report.PDF"], chosen: "/f/Report.PDF" },
    { name: "other files are passed over", paths: ["/f/notes.txt", "/f/form.pdf"], chosen: "/f/form.pdf" },
    { name: "the first PDF in drop order wins", paths: ["/f/b.pdf", "/f/a.pdf"], chosen: "/f/b.pdf" },
    { name: "no PDF", paths: ["/f/notes.txt", "/f/pdf"], chosen: null },
    { name: "an empty drop", paths: [], chosen: null },
  ])("$name", ({ paths, chosen }) => {
    expect(choosePdfFromDrop(paths)).toBe(chosen);
  });
});
