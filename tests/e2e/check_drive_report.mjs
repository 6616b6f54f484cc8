// Checks where a Drive road ended: the picked or opened file current in the window and in the Downloads folder,
// and for the picker road the filled PDF in the stand-in Drive, in the picked file's folder.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

const [which, reportPath, downloadsDir, uploadsDir] = process.argv.slice(2);
const { script } = JSON.parse(readFileSync(reportPath, "utf8"));
const failures = [];
const expect = (ok, what) => ok || failures.push(what);
const downloads = readdirSync(downloadsDir).sort();
const uploads = readdirSync(uploadsDir).sort();
const starts = (path, head) => readFileSync(path).subarray(0, head.length).toString("latin1") === head;

expect(script && !script.error && !script.scriptError, `the page script failed: ${JSON.stringify(script)}`);
if (script && !script.error) {
    if (which === "pick_and_upload") {
        expect(script.connect?.connected === true, `connect_google_drive answered ${JSON.stringify(script.connect)}`);
        expect(/Sample form\.pdf\s+Google Drive/.test(script.card), `the card shows: ${script.card}`);
        expect(script.buttons.includes("Saved to Drive"), `buttons: ${script.buttons}`);
        const filled = join(downloadsDir, "Sample form_filled.pdf");
        expect(JSON.stringify(downloads) === JSON.stringify(["Sample form.pdf", "Sample form_filled.pdf"]), `Downloads holds ${downloads}`);
        expect(JSON.stringify(uploads) === JSON.stringify(["1-Sample form_filled.pdf", "1.json"]), `the stand-in Drive received ${uploads}`);
        if (uploads.length === 2 && downloads.includes("Sample form_filled.pdf")) {
            const sent = readFileSync(join(uploadsDir, "1-Sample form_filled.pdf"));
            expect(sent.equals(readFileSync(filled)), "the uploaded bytes differ from the filled PDF");
            expect(starts(join(uploadsDir, "1-Sample form_filled.pdf"), "%PDF-"), "the upload is not a PDF");
            const metadata = JSON.parse(readFileSync(join(uploadsDir, "1.json"), "utf8"));
            expect(JSON.stringify(metadata.parents) === JSON.stringify(["sample-folder"]), `uploaded into ${metadata.parents}`);
        }
    } else {
        expect(/\(50%\)$/.test(script.progress ?? ""), `the progress read ${script.progress}`);
        expect(/Sample form\.pdf\s+Google Drive/.test(script.screen), `the screen shows: ${script.screen}`);
        expect(JSON.stringify(downloads) === JSON.stringify(["Sample form.pdf"]), `Downloads holds ${downloads}`);
        if (downloads.length === 1) expect(starts(join(downloadsDir, downloads[0]), "%PDF-"), "the download is not a PDF");
        expect(uploads.length === 0, `the stand-in Drive received ${uploads}`);
    }
}

if (failures.length > 0) {
    console.error(failures.map((f) => `drive (${which}): ${f}`).join("\n"));
    process.exit(1);
}
console.log(`drive (${which}): as expected`);
