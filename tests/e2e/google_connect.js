// Connects Google Drive through the real bridge: the back end opens the "browser" on the stand-in consent page,
// which sends it back to the program's loopback listener.
const ipc = window.__QUILLBIRD_IPC__;
const settle = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
return { connect: await settle(ipc.invoke("connect_google_drive", {})) };
