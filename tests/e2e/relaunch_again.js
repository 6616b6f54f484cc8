// A main window built again by a later launch (after page_kit.js): reports once it shows the PDF that launch
// handed over, or the one still current after a launch without a PDF. From then on it logs each PDF it shows, as
// "relaunch: the main window shows <name>": a later launch that replaces the PDF does not build it again.
const shownPdf = () => (text().match(/^\S+\.pdf$/m) || [null])[0];
async function logShownPdfs() {
    for (let shown = shownPdf(); ; await sleep(100)) {
        if (shownPdf() !== shown) {
            shown = shownPdf();
            await log(`relaunch: the main window shows ${shown}`);
        }
    }
}

try {
    await until("the handed-over PDF", () => text().includes("form.pdf"));
    logShownPdfs();
    return screen();
} catch (error) {
    return { error: String(error) };
}
