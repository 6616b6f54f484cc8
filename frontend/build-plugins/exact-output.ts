import { readdirSync } from "node:fs";
import path from "node:path";
import type { Plugin, ResolvedConfig } from "vite";

// The desktop host embeds these files, and the script and style chunks loaded after the first screen; anything
// else (a font, a source map) would be missing at run time or dead weight in the executable.
const EXPECTED = [
  { name: "index.html", pattern: /^index\.html$/ },
  { name: "app-icon.png", pattern: /^app-icon\.png$/ },
  { name: "assets/index-<hash>.css", pattern: /^assets\/index-[a-z0-9]{8}\.css$/ },
  { name: "assets/index-<hash>.js", pattern: /^assets\/index-[a-z0-9]{8}\.js$/ },
] as const;
const CHUNK = /^assets\/[a-z0-9_-]+-[a-z0-9]{8}\.(js|css)$/i;

/** Problems with a build's file list (paths relative to the output folder, "/"-separated); empty when it is right. */
export function outputProblems(files: readonly string[]): string[] {
  const problems: string[] = [];
  const matched = new Set<string>();
  for (const file of files) {
    const expected = EXPECTED.find(({ pattern }) => pattern.test(file));
    if (!expected) {
      if (!CHUNK.test(file)) problems.push(`unexpected file ${file}`);
    } else if (matched.has(expected.name)) {
      problems.push(`second file for ${expected.name}: ${file}`);
    } else {
      matched.add(expected.name);
    }
  }
  for (const { name } of EXPECTED) {
    if (!matched.has(name)) problems.push(`missing ${name}`);
  }
  return problems;
}

function listFiles(root: string): string[] {
  return readdirSync(root, { recursive: true, withFileTypes: true })
    .filter((entry) => !entry.isDirectory())
    .map((entry) => path.relative(root, path.join(entry.parentPath, entry.name)).split(path.sep).join("/"));
}

export function exactOutput(): Plugin {
  let outDir = "";
  return {
    name: "quillbird:exact-output",
    apply: "build",
    configResolved(config: ResolvedConfig) {
      outDir = path.resolve(config.root, config.build.outDir);
    },
    closeBundle() {
      const problems = outputProblems(listFiles(outDir));
      if (problems.length > 0) {
        throw new Error(`build output in ${outDir} is not what the host embeds:\n  ${problems.join("\n  ")}`);
      }
    },
  };
}
