// Starts a sign-in whose browser never answers, and leaves it waiting.
window.__QUILLBIRD_IPC__.invoke("start_oauth_flow", {});
await new Promise((resolve) => setTimeout(resolve, 1000));
return "waiting for the browser";
