// Runs from the page's first moment (in the program and in the bare window alike): notes the wall-clock time of
// the first frame that shows the sign-in screen, once it has been painted.
(function () {
    "use strict";
    const shows = () => document.body !== null && document.body.textContent.includes("Sign in with browser");
    const mark = () => {
        window.__benchPaintMark = performance.timeOrigin + performance.now();
    };
    const watch = new MutationObserver(() => {
        if (shows()) {
            watch.disconnect();
            // A task queued from the frame callback runs once that frame is drawn.
            requestAnimationFrame(() => setTimeout(mark, 0));
        }
    });
    watch.observe(document, { childList: true, subtree: true, characterData: true });
})();
