// Asks for a sign-in, and for a web page through the opener plugin, on a machine where the browser (and the
// system opener after it) fails to start.
const ipc = window.__QUILLBIRD_IPC__;
const settle = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
return {
    signIn: await settle(ipc.invoke("start_oauth_flow", {})),
    page: await settle(ipc.invoke("plugin:opener|open_url", { url: "https://quillbird.app/pricing" })),
};
