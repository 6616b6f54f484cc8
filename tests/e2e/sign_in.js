// Signs in through the real bridge: the back end opens the "browser", which sends the callback link to a second
// launch of the program, which hands it to this instance.
const ipc = window.__QUILLBIRD_IPC__;
const settle = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
return {
    before: await settle(ipc.invoke("get_auth_status", {})),
    signIn: await settle(ipc.invoke("start_oauth_flow", {})),
    after: await settle(ipc.invoke("get_auth_status", {})),
};
