// Checks what the smoke test saw: the page drawn from the embedded assets in a window of the right shape,
// and the start-up line in the log file and on standard output.
import { readFileSync } from "node:fs";

const [reportPath, logPath, stdoutPath] = process.argv.slice(2);
const report = JSON.parse(readFileSync(reportPath, "utf8"));
const failures = [];
const expect = (ok, what) => ok || failures.push(what);

const { page, window } = report;
expect(page.href.startsWith("quillbird-app://localhost/index.html"), `page URL is ${page.href}`);
expect(page.title === "Quillbird", `page title is ${page.title}`);
expect(page.rootChildren > 0, "the module script drew nothing into #root");
expect(page.stylesheetRules > 0, "the stylesheet did not load");
expect(page.bodyMargin === "0px", `base styles not applied (body margin ${page.bodyMargin})`);
expect(page.iconLoaded, "the app icon did not load");
expect(page.text.includes("Quillbird"), "the page does not show the product name");
expect(page.text.includes("Sign in with browser"), "the page does not show the sign-in screen");
expect(typeof page.csp === "string" && page.csp.includes("default-src 'self'"), "no Content-Security-Policy");
expect(window.title === "Quillbird Desktop", `window title is ${window.title}`);
expect(window.clientWidth === 500 && window.clientHeight === 650,
    `window is ${window.clientWidth} x ${window.clientHeight}`);
expect(window.resizable === false, "the window is resizable");

const startLine = /^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[INFO\]\[quillbird_desktop_lib\] app started$/m;
expect(startLine.test(readFileSync(logPath, "utf8")), "app.log has no start-up line");
expect(startLine.test(readFileSync(stdoutPath, "utf8")), "standard output has no start-up line");

if (failures.length > 0) {
    console.error(failures.map((f) => `smoke: ${f}`).join("\n"));
    process.exit(1);
}
console.log("smoke: page, window and log look right");
