import { execFile } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import type { TestProject } from "vitest/node";

declare module "vitest" {
  export interface ProvidedContext {
    distDir: string;
  }
}

const FRONTEND = path.resolve(import.meta.dirname, "..");

/** Tests a given built folder (QUILLBIRD_FRONTEND_DIST), or builds the page into a temporary one. */
export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const given = process.env.QUILLBIRD_FRONTEND_DIST;
  if (given) {
    project.provide("distDir", path.resolve(given));
    return () => Promise.resolve();
  }
  // Not the usual dist/: a build that the desktop program may be embedding at the same time stays untouched.
  const outDir = await mkdtemp(path.join(tmpdir(), "quillbird-frontend-"));
  // A process of its own: this one runs with NODE_ENV "test", which would bundle React's development build.
  await promisify(execFile)(
    process.execPath,
    [path.join(FRONTEND, "node_modules", "vite", "bin", "vite.js"), "build", "--logLevel", "warn", "--outDir", outDir, "--emptyOutDir"],
    { cwd: FRONTEND, env: { ...process.env, NODE_ENV: "production" } },
  );
  project.provide("distDir", outDir);
  return () => rm(outDir, { recursive: true, force: true });
}
