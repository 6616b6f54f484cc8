// A fill is running, as far as the back end knows.
return await window.__QUILLBIRD_IPC__.invoke("set_fill_active", { active: true });
