// Checks where the main road ended: the filled PDF beside the original, or the payment failure's offer.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

const [which, reportPath, formsDir] = process.argv.slice(2);
const { script } = JSON.parse(readFileSync(reportPath, "utf8"));
const failures = [];
const expect = (ok, what) => ok || failures.push(what);
const files = readdirSync(formsDir).sort();

expect(script && !script.error, `the page script failed: ${JSON.stringify(script)}`);
if (which === "filled") {
    expect(script.screen.includes("Form filled successfully!"), `the screen shows: ${script.screen}`);
    expect(script.screen.includes(join(formsDir, "form_filled.pdf")), "the saved path is not shown");
    expect(script.buttons.includes("Open filled PDF"), `buttons: ${script.buttons}`);
    expect(JSON.stringify(files) === JSON.stringify(["form.pdf", "form_filled.pdf"]), `the forms folder holds ${files}`);
    if (files.includes("form_filled.pdf")) {
        const head = readFileSync(join(formsDir, "form_filled.pdf")).subarray(0, 5).toString("latin1");
        expect(head === "%PDF-", `the filled file starts with ${JSON.stringify(head)}`);
    }
} else {
    expect(script.screen.includes("Form filling failed"), `the screen shows: ${script.screen}`);
    expect(script.screen.includes("No credits available. Please upgrade your plan to continue."), "no payment message");
    expect(script.buttons.includes("Upgrade plan"), `buttons: ${script.buttons}`);
    expect(JSON.stringify(files) === JSON.stringify(["form.pdf"]), `the forms folder holds ${files}`);
}

if (failures.length > 0) {
    console.error(failures.map((f) => `fill (${which}): ${f}`).join("\n"));
    process.exit(1);
}
console.log(`fill (${which}): as expected`);
