// Checks what the page saw when it drove the real bridge, and what the host did with it.
import { readFileSync } from "node:fs";
import { isDeepStrictEqual } from "node:util";

const [reportPath, settingsPath] = process.argv.slice(2);
const { script, windows } = JSON.parse(readFileSync(reportPath, "utf8"));
const failures = [];
const expect = (ok, what) => ok || failures.push(what);
const same = isDeepStrictEqual;

expect(script && !script.scriptError, `the page script failed: ${JSON.stringify(script)}`);
expect(script.label === "main", `window label ${script.label}`);
expect(same(script.before, { ok: true, value: { alwaysOnTop: false, finderQuickAction: true } }),
    `get_settings answered ${JSON.stringify(script.before)}`);
expect(same(script.updated, { ok: true, value: { alwaysOnTop: true, finderQuickAction: true } }),
    `update_settings answered ${JSON.stringify(script.updated)}`);
expect(same(script.badPatch, { ok: false,
    error: "invalid args `patch` for command `update_settings`: command update_settings missing required key patch" }),
    `update_settings without a patch answered ${JSON.stringify(script.badPatch)}`);
expect(same(script.unknown, { ok: false, error: "Command get_setting not found" }),
    `an unknown command answered ${JSON.stringify(script.unknown)}`);
expect(same(script.refused, { ok: false, error: "Command plugin:shell|execute not allowed by ACL" }),
    `a refused plugin command answered ${JSON.stringify(script.refused)}`);
expect(same(script.version, { ok: true, value: "1.9.0" }), `version answered ${JSON.stringify(script.version)}`);
expect(same(script.loneSurrogate, { ok: false, error: "Could not send command get_settings: a text holds a lone surrogate" }),
    `a call holding a lone surrogate answered ${JSON.stringify(script.loneSurrogate)}`);
expect(same(script.tooLarge, { ok: false,
    error: "Could not send command get_settings: the message is larger than 16777216 bytes" }),
    `a call over the message cap answered ${JSON.stringify(script.tooLarge)}`);
expect(same(script.badFilter, { ok: false,
    error: "invalid args `filters` for command `plugin:dialog|open`: invalid type: integer `7`, expected a string" }),
    `a file dialog with a number as a filter name answered ${JSON.stringify(script.badFilter)}`);
expect(script.logEvent && script.logEvent.level === 3 && /\[INFO\]\[webview\] bridge check says hello$/.test(script.logEvent.message),
    `log event ${JSON.stringify(script.logEvent)}`);
expect(same(script.openSettings, { ok: true, value: null }) && same(script.openSettingsAgain, { ok: true, value: null }),
    `open_settings_window answered ${JSON.stringify(script.openSettings)} / ${JSON.stringify(script.openSettingsAgain)}`);

const byLabel = Object.fromEntries(windows.map((w) => [w.label, w]));
expect(windows.length === 2, `${windows.length} windows open`);
const settings = byLabel.settings || {};
expect(settings.title === "Settings" && settings.clientWidth === 480 && settings.clientHeight === 460
    && settings.resizable === false, `settings window ${JSON.stringify(settings)}`);
expect(byLabel.main && byLabel.main.alwaysOnTop === true, "the main window is not always on top");
expect(settings.alwaysOnTop === true, "the settings window did not start always on top");

const stored = JSON.parse(readFileSync(settingsPath, "utf8"));
expect(same(stored.settings, { alwaysOnTop: true, finderQuickAction: true }), `settings.json holds ${JSON.stringify(stored)}`);

if (failures.length > 0) {
    console.error(failures.map((f) => `bridge: ${f}`).join("\n"));
    process.exit(1);
}
console.log("bridge: commands, plugins, events and the settings window work through the real page");
