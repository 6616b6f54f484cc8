// Drives the real screens from inside the page (after page_kit.js): sign in, wait for a PDF, add free text and a
// profile, fill, and report what the screen ends on.
try {
    await signIn();
    await log("fill road: ready for a pdf");
    await fillForm(() => log("fill road: filling"));
    await sleep(300);
    return screen();
} catch (error) {
    return { error: String(error) };
}
