// Listens for files dragged onto this window and reports every drag event until one drop arrived.
const ipc = window.__QUILLBIRD_IPC__;
const seen = [];
const dropped = new Promise((resolve) => {
    for (const name of ["quillbird://drag-enter", "quillbird://drag-over", "quillbird://drag-drop", "quillbird://drag-leave"]) {
        const channel = new ipc.Channel();
        channel.onmessage = (event) => {
            seen.push({ event: event.event, payload: event.payload });
            if (event.event === "quillbird://drag-drop") resolve();
        };
        ipc.invoke("plugin:event|listen", { event: name, handler: channel });
    }
});
// Each listen above is answered before this call is: the test starts dragging once it sees this line in the log.
await ipc.invoke("plugin:log|log", { level: 3, message: "drop watch ready" });
await Promise.race([dropped, new Promise((resolve) => setTimeout(resolve, 60000))]);
return seen.filter((e) => e.event !== "quillbird://drag-over" || seen.indexOf(e) < 3);
