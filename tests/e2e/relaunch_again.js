// A main window built again by a later launch (after page_kit.js): reports once it shows the PDF that launch
// handed over, or the one still current after a launch without a PDF.
try {
    await until("the handed-over PDF", () => text().includes("form.pdf"));
    return screen();
} catch (error) {
    return { error: String(error) };
}
