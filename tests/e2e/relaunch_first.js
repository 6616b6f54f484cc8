// The first main window of the relaunch test (after page_kit.js): signs in and opens the settings window, which
// keeps the program running once the main window is closed.
try {
    await signIn();
    const empty = screen();
    await window.__QUILLBIRD_IPC__.invoke("open_settings_window", {});
    return { empty };
} catch (error) {
    return { error: String(error) };
}
