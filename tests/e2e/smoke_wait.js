// The page is done starting once the sign-in screen and its logo are there.
const deadline = Date.now() + 30000;
while (Date.now() < deadline) {
    const logo = document.querySelector("img");
    if (document.body.innerText.includes("Sign in with browser") && logo && logo.complete && logo.naturalWidth > 0) {
        return "sign-in screen";
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
}
return "timed out waiting for the sign-in screen";
