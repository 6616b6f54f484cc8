// Checks a whole-program sign-in: what the page was answered, and where the tokens ended up.
import { existsSync, readFileSync } from "node:fs";
import { isDeepStrictEqual as same } from "node:util";

const [which, reportPath, tokensPath, refreshSecretsInKeyring] = process.argv.slice(2);
const { script } = JSON.parse(readFileSync(reportPath, "utf8"));
const failures = [];
const expect = (ok, what) => ok || failures.push(what);
const stored = existsSync(tokensPath) ? readFileSync(tokensPath, "utf8") : "";

expect(script && !script.scriptError, `the page script failed: ${JSON.stringify(script)}`);
const noBrowser = { kind: "io", message: "Could not open your browser. Please try again." };
const signedIn = which === "no_browser" ? { ok: false, error: noBrowser } : { ok: true, value: null };
const connected = { ok: true, value: { connected: true, email: "test.user@example.com" } };
if (which === "drive_picker") {
    expect(same(script.connect, connected), `connect_google_drive answered ${JSON.stringify(script.connect)}`);
    const picked = { ok: true, value: { fileId: "sample-form", fileName: "Sample form.pdf", parentId: "sample-folder" } };
    expect(same(script.picker, picked), `open_drive_picker answered ${JSON.stringify(script.picker)}`);
} else if (which === "google_connect") {
    expect(same(script.connect, connected), `connect_google_drive answered ${JSON.stringify(script.connect)}`);
    expect(Number(refreshSecretsInKeyring) === 1, `${refreshSecretsInKeyring} Google refresh tokens in the keyring`);
    expect(!/"ya29\.|"1\/\//.test(stored), `google_drive_tokens.json holds a token in clear: ${stored}`);
    expect(/"email"\s*:\s*"test\.user@example\.com"/.test(stored), `no e-mail stored: ${stored}`);
} else {
    expect(same(script.signIn, signedIn), `start_oauth_flow answered ${JSON.stringify(script.signIn)}`);
}
if (which === "no_browser") {
    expect(Number(refreshSecretsInKeyring) === 0, "a sign-in without a browser stored a refresh token");
    const page = script.page ?? {};
    expect(
        !page.ok && page.error?.kind === "io" && /xdg-open exited with status 3$/.test(page.error?.message ?? ""),
        `the opener plugin answered ${JSON.stringify(script.page)}`,
    );
} else if (which === "sign_in") {
    expect(same(script.before, { ok: true, value: false }), `status before: ${JSON.stringify(script.before)}`);
    expect(same(script.after, { ok: true, value: true }), `status after: ${JSON.stringify(script.after)}`);
    expect(Number(refreshSecretsInKeyring) === 1, `${refreshSecretsInKeyring} refresh tokens in the keyring`);
    expect(!/"(at|rt)-[A-Za-z0-9]+"/.test(stored), `tokens.json holds a token in clear: ${stored}`);
    expect(/access_token_expires_at/.test(stored), `tokens.json has no expiry: ${stored}`);
} else if (which === "session_expiry") {
    expect(same(script.status, { ok: true, value: false }), `status after a refused renewal: ${JSON.stringify(script.status)}`);
    expect(script.event && script.event.event === "session-expired", `no session-expired event: ${JSON.stringify(script.event)}`);
    expect(Number(refreshSecretsInKeyring) === 0, "the refused sign-in left its refresh token in the keyring");
}

if (failures.length > 0) {
    console.error(failures.map((f) => `sign-in (${which}): ${f}`).join("\n"));
    process.exit(1);
}
console.log(`sign-in (${which}): as expected`);
