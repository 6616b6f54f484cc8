// Helpers for the page scripts that drive the real screens; a test puts this file in front of its script.
const log = (message) => window.__QUILLBIRD_IPC__.invoke("plugin:log|log", { level: 3, message });
const text = () => document.body.innerText;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function until(what, test, seconds = 180) {
    const deadline = Date.now() + seconds * 1000;
    while (Date.now() < deadline) {
        const found = test();
        if (found) return found;
        await sleep(100);
    }
    throw new Error(`timed out waiting for ${what}; the page shows: ${text().slice(0, 300)}`);
}
const button = (label) => Array.from(document.querySelectorAll("button")).find((b) => b.innerText.trim() === label);

// Signs in through the (scripted) browser and waits for the empty fill screen.
async function signIn() {
    (await until("the sign-in button", () => button("Sign in with browser"))).click();
    await until("the empty fill screen", () => text().includes("Drag a PDF here"));
}

// Adds free text and a profile to the fill form, starts the fill and waits for its end.
async function fillForm(onStart = async () => {}) {
    await until("the fill form", () => button("Fill out form with AI"));
    const field = await until("the free-text field", () => document.querySelector("textarea"));
    const setValue = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set;
    setValue.call(field, "Name: Test User");
    field.dispatchEvent(new Event("input", { bubbles: true }));
    const profile = await until("a profile", () => document.querySelector('[role="checkbox"]'));
    profile.click();
    await until("the profile chosen", () => profile.getAttribute("aria-checked") === "true" || profile.dataset.state === "checked");
    await onStart();
    button("Fill out form with AI").click();
    await until("the end of the fill", () => text().includes("Form filled successfully!") || text().includes("Form filling failed"), 360);
}

const screen = () => ({ screen: text(), buttons: Array.from(document.querySelectorAll("button")).map((b) => b.innerText.trim()) });

// The JSON that another window's script logs after `prefix`: the settings window reports to the main one this way.
function loggedReport(prefix) {
    return new Promise((resolve) => {
        const channel = new window.__QUILLBIRD_IPC__.Channel();
        channel.onmessage = (event) => {
            const message = String(event.payload.message);
            const at = message.indexOf(prefix);
            if (at >= 0) resolve(JSON.parse(message.slice(at + prefix.length)));
        };
        window.__QUILLBIRD_IPC__.invoke("plugin:event|listen", { event: "log://log", handler: channel });
    });
}
