// Checks what the relaunch test's main windows reported: the first one signed in on the empty screen with the
// Linux hint and opened Settings; each main window built again by a later launch shows the handed-over PDF,
// beside the settings window that stayed open, both on top when that setting is on (case relaunch_on_top).
import { readFileSync } from "node:fs";
import { join } from "node:path";

const [work, testCase] = process.argv.slice(2);
const onTop = testCase === "relaunch_on_top";
const read = (name) => JSON.parse(readFileSync(join(work, `${name}.json`), "utf8"));
const failures = [];
const expect = (ok, what) => ok || failures.push(what);
const labels = (report) => report.windows.map((w) => w.label).sort().join(",");

const first = read("first");
expect(!first.script.error, `first window: ${first.script.error}`);
expect(first.script.empty?.screen.includes("You can also right-click any PDF in your file manager and choose"),
    `the empty state's hint reads: ${first.script.empty?.screen}`);
for (const name of ["2-pdf", "3-plain"]) {
    const again = read(name);
    expect(!again.script.error, `${name}: ${again.script.error}`);
    expect(again.script.screen?.includes("form.pdf"), `${name}: the screen shows: ${again.script.screen}`);
    expect(again.window.label === "main" && again.window.clientWidth === 500 && again.window.clientHeight === 650,
        `${name}: the main window is ${JSON.stringify(again.window)}`);
    expect(labels(again) === "main,settings", `${name}: the windows are ${labels(again)}`);
    expect(again.windows.every((w) => w.alwaysOnTop === onTop),
        `${name}: always on top: ${JSON.stringify(again.windows.map((w) => [w.label, w.alwaysOnTop]))}`);
}

if (failures.length > 0) {
    console.error(failures.map((f) => `${testCase}: ${f}`).join("\n"));
    process.exit(1);
}
console.log(`${testCase}: later launches bring the main window back with the handed-over PDF`);
