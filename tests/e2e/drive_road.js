// The Drive picker road through the real screens (after page_kit.js): sign in, connect Google Drive, take the
// stand-in Drive file from the picker, fill it, save the filled PDF to Drive.
try {
    await signIn();
    // The settings window is where a person connects; the page asks the same command here.
    const connect = await window.__QUILLBIRD_IPC__.invoke("connect_google_drive", {});
    const driveButton = await until("the Google Drive button", () => button("Google Drive"));
    driveButton.click();
    await until("the picked PDF", () => button("Fill out form with AI") && text().includes("Sample form.pdf"));
    const card = text();
    await fillForm();
    const save = await until("Save to Google Drive enabled", () => {
        const found = button("Save to Google Drive");
        return found && !found.disabled && found;
    });
    save.click();
    await until("the upload's end", () => button("Saved to Drive") || document.querySelector("[data-sonner-toast]"));
    await log("drive road: saved");
    await sleep(300);
    return { connect, card, ...screen() };
} catch (error) {
    return { error: String(error) };
}
