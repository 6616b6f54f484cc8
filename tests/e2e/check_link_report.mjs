// Checks that every web and mail link reached the browser once, that nothing else did, and that both windows
// are still on the app's page.
import { readFileSync } from "node:fs";
import { isDeepStrictEqual } from "node:util";

const [reportPath, openedPath, logPath] = process.argv.slice(2);
const { script, windows } = JSON.parse(readFileSync(reportPath, "utf8"));
const failures = [];
const expect = (ok, what) => ok || failures.push(what);
const APP_PAGE = /^quillbird-app:\/\/localhost\/index\.html(#.*)?$/;

expect(script && !script.scriptError && script.main && script.settings, `the page script failed: ${JSON.stringify(script)}`);
for (const label of ["main", "settings"]) {
    const seen = (script && script[label]) || {};
    expect(seen.label === label, `${label}: the script ran in ${seen.label}`);
    expect(APP_PAGE.test(seen.home) && seen.stayed && seen.stillDrawn, `${label}: the page moved: ${JSON.stringify(seen)}`);
    const window = windows.find((w) => w.label === label) || {};
    expect(APP_PAGE.test(window.url || ""), `${label}: the window shows ${window.url}`);
}
expect(isDeepStrictEqual(script?.main?.openerGrant, { ok: true, value: null }),
    `main: the opener plugin answered ${JSON.stringify(script?.main?.openerGrant)}`);
expect(isDeepStrictEqual(script?.settings?.openerGrant,
    { ok: false, error: "Command plugin:opener|open_url not allowed by ACL" }),
    `settings: the opener plugin answered ${JSON.stringify(script?.settings?.openerGrant)}`);

const opened = readFileSync(openedPath, "utf8").split("\n").filter(Boolean).sort();
const expected = ["main", "settings"].flatMap((label) => [
    `https://example.invalid/${label}/guide?from=notes#top`,
    `http://example.invalid/${label}/plain`,
    `mailto:help+${label}@example.invalid`,
]);
expected.push("https://example.invalid/main/granted");
expect(isDeepStrictEqual(opened, expected.sort()), `the browser was asked for ${JSON.stringify(opened)}`);

const log = readFileSync(logPath, "utf8");
for (const label of ["main", "settings"]) {
    expect(log.includes(`navigation away from the page refused: quillbird-app://localhost/docs/${label}.md`),
        `${label}: no refusal of the relative link in app.log`);
}

if (failures.length > 0) {
    console.error(failures.map((f) => `links: ${f}`).join("\n"));
    process.exit(1);
}
