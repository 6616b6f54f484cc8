// Picks a Drive file through the real bridge: Google Drive is connected first (the stand-in consent page), then
// the back end opens the "browser" on the stand-in picker page, whose link comes back through a second launch.
const ipc = window.__QUILLBIRD_IPC__;
const settle = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
const connect = await settle(ipc.invoke("connect_google_drive", {}));
return { connect, picker: await settle(ipc.invoke("open_drive_picker", {})) };
