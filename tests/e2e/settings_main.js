// The main window's part of the settings test: signs in through the screens, opens the settings window from the
// user menu and waits until that window's script (settings_window.js) reports through a log event.
const ipc = window.__QUILLBIRD_IPC__;
const text = () => document.body.innerText;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function until(what, test, seconds = 60) {
    const deadline = Date.now() + seconds * 1000;
    while (Date.now() < deadline) {
        const found = test();
        if (found) return found;
        await sleep(100);
    }
    throw new Error(`timed out waiting for ${what}; the page shows: ${text().slice(0, 300)}`);
}
const button = (test) => Array.from(document.querySelectorAll("button")).find((b) => test(b.innerText.trim()));
const DONE = "settings window done: ";

try {
    const settingsDone = new Promise((resolve) => {
        const channel = new ipc.Channel();
        channel.onmessage = (event) => {
            const message = String(event.payload.message);
            const at = message.indexOf(DONE);
            if (at >= 0) resolve(JSON.parse(message.slice(at + DONE.length)));
        };
        ipc.invoke("plugin:event|listen", { event: "log://log", handler: channel });
    });
    (await until("the sign-in button", () => button((t) => t === "Sign in with browser"))).click();
    await until("the empty fill screen", () => text().includes("Drag a PDF here"));
    (await until("the user menu", () => document.querySelector('[aria-label="User menu"]'))).click();
    (await until("the menu's Settings", () => button((t) => t.startsWith("Settings")))).click();
    return { settings: await settingsDone };
} catch (error) {
    return { error: String(error) };
}
