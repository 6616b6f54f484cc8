// Runs inside the main window's page: the update calls go through the page's bridge to the host's updater.
// The page makes its own silent check once per load, and a window's newer check replaces its older update, so
// a check and download that the page's own check overtook are made again.
const ipc = window.__QUILLBIRD_IPC__;
const settle = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));

let check;
let download;
let rid = -1;
for (let attempt = 0; attempt < 3; attempt++) {
    check = await settle(ipc.invoke("plugin:updater|check", {}));
    rid = check.ok && check.value ? check.value.rid : -1;
    download = await settle(ipc.invoke("plugin:updater|download", { rid }));
    if (download.ok || !String(download.error).startsWith("no update with resource id")) {
        break;
    }
}
return {
    label: ipc.windowLabel,
    check,
    download,
    install: await settle(ipc.invoke("plugin:updater|install", { rid })),
};
