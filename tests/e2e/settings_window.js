// The settings window's part of the settings test: walks the Google Drive row through Connect and Disconnect and
// turns "Always on top" on. At each state it logs "settings step N" and waits for a real mouse press on the
// window's padding, which the test gives once it has taken the screenshot. Reports through a log event. Runs
// after page_kit.js.
const ipc = window.__QUILLBIRD_IPC__;
const row = () => document.querySelector('section[aria-label="Integrations"]');
const rowText = () => row()?.innerText ?? "";
const rowButton = (label) => Array.from(row()?.querySelectorAll("button") ?? []).find((b) => b.innerText.trim() === label);
// A script's click() sends no mousedown: only the test's real press counts.
let pressed = 0;
window.addEventListener("mousedown", () => {
    pressed += 1;
});
const seen = [];
async function step(n) {
    seen.push({ step: n, row: rowText() });
    const before = pressed;
    await log(`settings step ${n}`);
    await until(`the go-ahead after step ${n}`, () => pressed > before, 270);
}

try {
    await until("the row's status", () => rowButton("Connect"));
    await step(1);
    rowButton("Connect").click();
    await until("Cancel after a second", () => rowButton("Cancel"));
    await step(2);
    await until("the connected account", () => rowButton("Disconnect"));
    await step(3);
    rowButton("Disconnect").click();
    await until("Not connected again", () => rowButton("Connect"));
    await step(4);
    const toggle = document.getElementById("always-on-top");
    toggle.click();
    await until("the switch on", () => toggle.getAttribute("aria-checked") === "true");
    await step(5);
    await log("settings window done: " + JSON.stringify({ seen }));
} catch (error) {
    await log("settings window done: " + JSON.stringify({ error: String(error), seen }));
}
return null;
