// The program's test script for the bridge run: sequential round trips of a command answered on the main thread,
// through the page's real bridge. ROUNDS and WARM_UP are put in by the bench.
const ipc = window.__QUILLBIRD_IPC__;
const rounds = ROUNDS;
const warmUp = WARM_UP;
for (let i = 0; i < warmUp; i++) await ipc.invoke("plugin:app|version", {});
const start = performance.now();
for (let i = 0; i < rounds; i++) await ipc.invoke("plugin:app|version", {});
return { rounds, totalMs: performance.now() - start };
