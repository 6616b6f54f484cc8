// Runs inside the main window's page: every call goes through the page's bridge and the host's real dispatcher.
const ipc = window.__QUILLBIRD_IPC__;
const settle = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
// A call the bridge cannot send must still settle; a hung promise shows as "unanswered" rather than hanging the test.
const settleOrHang = (promise) =>
    Promise.race([settle(promise), new Promise((resolve) => setTimeout(() => resolve("unanswered"), 20000))]);

const logEvent = new Promise((resolve) => {
    const channel = new ipc.Channel();
    channel.onmessage = (event) => {
        if (String(event.payload.message).includes("bridge check says hello")) resolve(event.payload);
    };
    ipc.invoke("plugin:event|listen", { event: "log://log", handler: channel });
});
await ipc.invoke("plugin:log|log", { level: 3, message: "bridge check says hello" });

const result = {
    label: ipc.windowLabel,
    before: await settle(ipc.invoke("get_settings", {})),
    updated: await settle(ipc.invoke("update_settings", { patch: { alwaysOnTop: true } })),
    badPatch: await settle(ipc.invoke("update_settings", {})),
    unknown: await settle(ipc.invoke("get_setting", {})),
    refused: await settle(ipc.invoke("plugin:shell|execute", {})),
    version: await settle(ipc.invoke("plugin:app|version", {})),
    loneSurrogate: await settleOrHang(ipc.invoke("get_settings", { note: "\ud800" })),
    tooLarge: await settleOrHang(ipc.invoke("get_settings", { note: "x".repeat(17 * 1024 * 1024) })),
    badFilter: await settle(ipc.invoke("plugin:dialog|open", { filters: [{ name: 7, extensions: ["pdf"] }] })),
    logEvent: await logEvent,
    openSettings: await settle(ipc.invoke("open_settings_window", {})),
    openSettingsAgain: await settle(ipc.invoke("open_settings_window", {})),
};

// Show the answers in the page, so the screenshot has them.
const shown = document.createElement("pre");
shown.style.cssText = "position:fixed;left:8px;bottom:8px;font-size:10px;white-space:pre-wrap;margin:0";
shown.textContent = JSON.stringify({ before: result.before, updated: result.updated }, null, 1);
document.body.appendChild(shown);
return result;
