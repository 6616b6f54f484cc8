import { describe, expect, it } from "vitest";
import { filterDroppedSources, planAddFiles, type SourceFile } from "./source-files";

const MB = 1024 * 1024;
const listed = (count: number, size = 1): SourceFile[] =>
  Array.from({ length: count }, (_, index) => ({ name: `f${index}.pdf`, path: `/d/f${index}.pdf`, size }));

describe("filterDroppedSources", () => {
  it.each([
    { name: "upper-case extensions pass", paths: ["/a/ID.PDF", "/a/b.Csv"], kept: ["/a/ID.PDF", "/a/b.Csv"], skipped: false },
    { name: "others are left out", paths: ["/a/x.exe", "/a/b.docx"], kept: ["/a/b.docx"], skipped: true },
    { name: "nothing allowed", paths: ["/a/x.exe", "/a/README"], kept: [], skipped: true },
    { name: "a folder named like a file passes", paths: ["/a/data.csv"], kept: ["/a/data.csv"], skipped: false },
    { name: "a dot only in a folder gives the rest of the path", paths: ["/a/my.docs/notes"], kept: [], skipped: true },
  ])("$name", ({ paths, kept, skipped }) => {
    expect(filterDroppedSources(paths)).toEqual({ kept, skipped });
  });
});

describe("planAddFiles", () => {
  it.each([
    {
      name: "new files join in order, named by their last component",
      current: listed(1),
      paths: ["/d/b.txt", "C:\\docs\\c.csv"],
      sizes: [5, 0],
      plan: {
        ok: true,
        someUnreadable: false,
        files: [...listed(1), { name: "b.txt", path: "/d/b.txt", size: 5 }, { name: "c.csv", path: "C:\\docs\\c.csv", size: 0 }],
      },
    },
    { name: "nothing readable", current: [], paths: ["/d/a.pdf"], sizes: [null], plan: { ok: false, someUnreadable: false, message: "Selected files could not be read." } },
    {
      name: "unreadable ones are skipped with a warning",
      current: [],
      paths: ["/d/a.pdf", "/d/b.pdf"],
      sizes: [null, 3],
      plan: { ok: true, someUnreadable: true, files: [{ name: "b.pdf", path: "/d/b.pdf", size: 3 }] },
    },
    { name: "all already listed", current: listed(2), paths: ["/d/f1.pdf"], sizes: [1], plan: { ok: false, someUnreadable: false, message: "These files are already added." } },
    {
      name: "a path twice in a batch is listed once; listed ones drop out silently",
      current: listed(1),
      paths: ["/d/n.pdf", "/d/n.pdf", "/d/f0.pdf"],
      sizes: [2, 2, 1],
      plan: { ok: true, someUnreadable: false, files: [...listed(1), { name: "n.pdf", path: "/d/n.pdf", size: 2 }] },
    },
    { name: "exactly 10 files", current: listed(9), paths: ["/d/x.pdf"], sizes: [1], plan: { ok: true, someUnreadable: false, files: [...listed(9), { name: "x.pdf", path: "/d/x.pdf", size: 1 }] } },
    { name: "11 files refuse the whole batch", current: listed(8), paths: ["/d/x.pdf", "/d/y.pdf", "/d/z.pdf"], sizes: [1, 1, 1], plan: { ok: false, someUnreadable: false, message: "Maximum 10 files allowed." } },
    { name: "exactly 20 MB", current: listed(1, 10 * MB), paths: ["/d/x.pdf"], sizes: [10 * MB], plan: { ok: true, someUnreadable: false, files: [...listed(1, 10 * MB), { name: "x.pdf", path: "/d/x.pdf", size: 10 * MB }] } },
    { name: "one byte more", current: listed(1, 10 * MB), paths: ["/d/x.pdf"], sizes: [10 * MB + 1], plan: { ok: false, someUnreadable: false, message: "Total size exceeds 20.0 MB." } },
  ])("$name", ({ current, paths, sizes, plan }) => {
    expect(planAddFiles(current, paths, sizes)).toEqual(plan);
  });
});
