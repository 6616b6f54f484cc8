// The main window's part of the settings test: signs in through the screens, opens the settings window from the
// user menu and waits until that window's script (settings_window.js) reports through a log event. Runs after
// page_kit.js.
const buttonWhere = (test) => Array.from(document.querySelectorAll("button")).find((b) => test(b.innerText.trim()));
const DONE = "settings window done: ";

try {
    const settingsDone = loggedReport(DONE);
    (await until("the sign-in button", () => buttonWhere((t) => t === "Sign in with browser"))).click();
    await until("the empty fill screen", () => text().includes("Drag a PDF here"));
    (await until("the user menu", () => document.querySelector('[aria-label="User menu"]'))).click();
    (await until("the menu's Settings", () => buttonWhere((t) => t.startsWith("Settings")))).click();
    return { settings: await settingsDone };
} catch (error) {
    return { error: String(error) };
}
