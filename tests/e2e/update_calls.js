// Runs inside the main window's page: the update calls go through the page's bridge to the host's updater.
const ipc = window.__QUILLBIRD_IPC__;
const settle = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));

const check = await settle(ipc.invoke("plugin:updater|check", {}));
const rid = check.ok && check.value ? check.value.rid : -1;
return {
    label: ipc.windowLabel,
    check,
    download: await settle(ipc.invoke("plugin:updater|download", { rid })),
    install: await settle(ipc.invoke("plugin:updater|install", { rid })),
};
