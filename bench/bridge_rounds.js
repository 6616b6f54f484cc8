// The program's test script for the bridge run: sequential round trips of a command answered on the main thread,
// through the page's real bridge. ROUNDS, WARM_UP and ANSWER_BYTES are put in by the bench: with ANSWER_BYTES 0
// the call is the app's version, otherwise the test builds' answer of that many bytes.
const ipc = window.__QUILLBIRD_IPC__;
const rounds = ROUNDS;
const warmUp = WARM_UP;
const bytes = ANSWER_BYTES;
const call = bytes > 0 ? () => ipc.invoke("plugin:bench|answer", { bytes }) : () => ipc.invoke("plugin:app|version", {});
const first = await call();
if (bytes > 0 && first.length !== bytes) {
    throw new Error(`the answer held ${first.length} bytes, not ${bytes}`);
}
for (let i = 1; i < warmUp; i++) await call();
const start = performance.now();
for (let i = 0; i < rounds; i++) await call();
return { rounds, totalMs: performance.now() - start };
