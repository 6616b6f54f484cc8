// Checks that the page found the stand-in's update, that it downloaded and verified, and that installing handed
// exactly the served package to the package tool (recorded instead of run).
import { readFileSync } from "node:fs";
import { isDeepStrictEqual } from "node:util";

const [reportPath, recordPath, packagePath] = process.argv.slice(2);
const { script } = JSON.parse(readFileSync(reportPath, "utf8"));
const failures = [];
const expect = (ok, what) => ok || failures.push(what);

expect(script && !script.scriptError && script.label === "main", `the page script failed: ${JSON.stringify(script)}`);
const update = script?.check?.value ?? {};
expect(script?.check?.ok && Number.isInteger(update.rid), `check answered ${JSON.stringify(script?.check)}`);
expect(update.version === "1.10.0" && update.currentVersion === "1.9.0", `check found ${JSON.stringify(update)}`);
expect(isDeepStrictEqual(script?.download, { ok: true, value: null }), `download answered ${JSON.stringify(script?.download)}`);
expect(isDeepStrictEqual(script?.install, { ok: true, value: null }), `install answered ${JSON.stringify(script?.install)}`);

const runs = readFileSync(recordPath, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line));
expect(runs.length === 1, `the installer ran ${runs.length} times`);
const command = runs[0] ?? [];
expect(isDeepStrictEqual(command.slice(0, 4), ["/usr/bin/pkexec", "/usr/bin/apt-get", "install", "-y"])
    && /\/quillbird-update-[^/]+\/quillbird-desktop_1\.10\.0\.deb$/.test(command[4] ?? ""),
    `the installer's command was ${JSON.stringify(command)}`);
expect(readFileSync(`${recordPath}.package`).equals(readFileSync(packagePath)),
    "the installed file differs from the served package");

if (failures.length) {
    console.error(failures.join("\n"));
    process.exit(1);
}
