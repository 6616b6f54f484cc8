// Checks the settings test: the window that the menu opened, the Google Drive row at each state, both windows
// kept on top, and no Google refresh token left in the keyring after the disconnect.
import { readFileSync } from "node:fs";

const [reportPath, refreshTokensInKeyring] = process.argv.slice(2);
const { script, windows } = JSON.parse(readFileSync(reportPath, "utf8"));
const failures = [];
const expect = (ok, what) => ok || failures.push(what);

const settings = script?.settings ?? {};
expect(script && !script.scriptError && !script.error && !settings.error, `a page script failed: ${JSON.stringify(script)}`);

const NOT_CONNECTED = "Integrations\nGoogle Drive\nNot connected\nConnect";
const EXPECTED_ROWS = [
    NOT_CONNECTED,
    "Integrations\nGoogle Drive\nWaiting for Google sign in...\nCancel",
    "Integrations\nGoogle Drive\ntest.user@example.com\nDisconnect",
    NOT_CONNECTED,
    NOT_CONNECTED,
];
const seen = settings.seen ?? [];
expect(seen.length === EXPECTED_ROWS.length, `the settings window reached ${seen.length} of ${EXPECTED_ROWS.length} steps`);
EXPECTED_ROWS.forEach((expected, i) => {
    const got = seen[i]?.row.trim();
    expect(got === expected, `step ${i + 1}: the row showed ${JSON.stringify(got)}`);
});

const byLabel = Object.fromEntries((windows ?? []).map((w) => [w.label, w]));
const win = byLabel.settings ?? {};
expect(win.title === "Settings", `the settings window's title is ${win.title}`);
expect(win.clientWidth === 480 && win.clientHeight === 460, `the settings window is ${win.clientWidth} x ${win.clientHeight}`);
expect(win.alwaysOnTop === true && byLabel.main?.alwaysOnTop === true,
    `always on top: main ${byLabel.main?.alwaysOnTop}, settings ${win.alwaysOnTop}`);
expect(Number(refreshTokensInKeyring) === 0, `${refreshTokensInKeyring} Google refresh tokens left in the keyring`);

if (failures.length > 0) {
    console.error(failures.map((f) => `settings: ${f}`).join("\n"));
    process.exit(1);
}
console.log("settings: opened from the menu, connected, disconnected, kept on top");
