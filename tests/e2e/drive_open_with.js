// Drive's "Open with" through the real screens (after page_kit.js): signed in, the test hands a drive-open link
// to a second launch; the window connects Google Drive, shows the download's progress and makes the file current.
try {
    await signIn();
    await log("open with: ready for a link");
    await until("the progress dialog", () => text().includes("Opening from Google Drive"), 360);
    // The stand-in Drive holds the content at its middle until the test lets it go on.
    const progress = await until("the download halfway", () => text().match(/[\d.]+ [KM]?B of [\d.]+ [KM]?B \(50%\)/), 360);
    await log("open with: downloading");
    await until("the opened PDF", () => button("Fill out form with AI") && text().includes("Sample form.pdf"), 360);
    await sleep(300);
    return { progress: progress[0], ...screen() };
} catch (error) {
    return { error: String(error) };
}
