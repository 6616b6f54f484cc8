// Runs inside the main window's page: the update calls go through the page's bridge to the host's updater.
// The page makes its own silent check once per load, and a window's newer check replaces its older update, so
// calls that the page's own check overtook are made again from the check on.
const ipc = window.__QUILLBIRD_IPC__;
const settle = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
const overtaken = (step) => !step.ok && String(step.error).startsWith("no update with resource id");

let check;
let download;
let install;
for (let attempt = 0; attempt < 3; attempt++) {
    check = await settle(ipc.invoke("plugin:updater|check", {}));
    const rid = check.ok && check.value ? check.value.rid : -1;
    download = await settle(ipc.invoke("plugin:updater|download", { rid }));
    install = download.ok ? await settle(ipc.invoke("plugin:updater|install", { rid })) : undefined;
    if (!overtaken(download) && !(install && overtaken(install))) {
        break;
    }
}
return { label: ipc.windowLabel, check, download, install };
