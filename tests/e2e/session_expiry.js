// Signs in, then asks for the sign-in status once the access token has run out and the sign-in site refuses to
// renew it: the page must hear "session-expired".
const ipc = window.__QUILLBIRD_IPC__;
const settle = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
const expired = new Promise((resolve) => {
    const channel = new ipc.Channel();
    channel.onmessage = (event) => resolve(event);
    ipc.invoke("plugin:event|listen", { event: "session-expired", handler: channel });
});
const signIn = await settle(ipc.invoke("start_oauth_flow", {}));
const status = await settle(ipc.invoke("get_auth_status", {}));
const event = await Promise.race([expired, new Promise((resolve) => setTimeout(() => resolve(null), 5000))]);
return { signIn, status, event };
