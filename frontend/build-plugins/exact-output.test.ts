// @vitest-environment node
import { describe, expect, it } from "vitest";
import { outputProblems } from "./exact-output";

const GOOD = ["index.html", "app-icon.png", "assets/index-0a1b2c3d.css", "assets/index-k9z8y7x6.js"];

describe("outputProblems", () => {
  it("accepts the page, the icon, one entry stylesheet and script, and later chunks, in any order", () => {
    expect(outputProblems(GOOD)).toEqual([]);
    expect(outputProblems([...GOOD].reverse())).toEqual([]);
    const chunks = ["assets/main-layout-1a2b3c4d.js", "assets/settings-view-k9z8y7x6.js", "assets/dialog-0a1b2c3d.css"];
    expect(outputProblems([...chunks, ...GOOD])).toEqual([]);
  });

  it.each([
    { name: "a chunk whose hash is not 8 characters", files: [...GOOD, "assets/settings-1a2b3c.js"], problem: "unexpected file assets/settings-1a2b3c.js" },
    { name: "a chunk outside assets/", files: [...GOOD, "settings-1a2b3c4d.js"], problem: "unexpected file settings-1a2b3c4d.js" },
    { name: "a source map", files: [...GOOD, "assets/index-k9z8y7x6.js.map"], problem: "unexpected file assets/index-k9z8y7x6.js.map" },
    { name: "a font", files: [...GOOD, "assets/inter-1a2b3c4d.woff2"], problem: "unexpected file assets/inter-1a2b3c4d.woff2" },
    { name: "a second script", files: [...GOOD, "assets/index-aaaabbbb.js"], problem: "second file for assets/index-<hash>.js: assets/index-aaaabbbb.js" },
    { name: "a hash that is not 8 characters", files: [...GOOD.slice(0, 3), "assets/index-k9z8y7.js"], problem: "unexpected file assets/index-k9z8y7.js" },
    { name: "a file outside assets/", files: [...GOOD.slice(0, 3), "index-k9z8y7x6.js"], problem: "unexpected file index-k9z8y7x6.js" },
    { name: "no stylesheet", files: GOOD.filter((f) => !f.endsWith(".css")), problem: "missing assets/index-<hash>.css" },
    { name: "no icon", files: GOOD.filter((f) => f !== "app-icon.png"), problem: "missing app-icon.png" },
  ])("rejects $name", ({ files, problem }) => {
    expect(outputProblems(files)).toContain(problem);
  });
});
