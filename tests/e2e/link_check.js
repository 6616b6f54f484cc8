// Runs in both windows' pages: clicks links as a page would and tells whether the window stayed on the app. The
// main window then opens the settings window, whose run of this script reports back through a log event. Runs
// after page_kit.js.
const ipc = window.__QUILLBIRD_IPC__;
const label = ipc.windowLabel;
const home = location.href;
const settle = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
const DONE = "link check done: ";

// Then a round trip through the host, which the host takes after the click's navigation: one click at a time.
async function click(href) {
    const link = document.createElement("a");
    link.href = href;
    link.textContent = href;
    document.body.appendChild(link);
    link.click();
    await ipc.invoke("plugin:app|version", {});
}

// Web and mail links go to the system browser; a relative link would leave the page, so it is refused.
await click(`https://example.invalid/${label}/guide?from=notes#top`);
await click(`http://example.invalid/${label}/plain`);
await click(`mailto:help+${label}@example.invalid`);
await click(`docs/${label}.md`);

const result = {
    label,
    home,
    stayed: location.href === home,
    stillDrawn: document.getElementById("root").childElementCount > 0,
    openerGrant: await settle(ipc.invoke("plugin:opener|open_url", { url: `https://example.invalid/${label}/granted` })),
};

if (label !== "main") {
    await log(DONE + JSON.stringify(result));
    return null;
}

const settingsDone = loggedReport(DONE);
await ipc.invoke("open_settings_window", {});
return { main: result, settings: await settingsDone };
