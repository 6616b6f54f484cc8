// The program's test script for the start-up run: hands back the paint mark (the page may draw a moment later).
for (let i = 0; i < 400 && window.__benchPaintMark === undefined; i++) {
    await new Promise((resolve) => setTimeout(resolve, 25));
}
return { paint: window.__benchPaintMark ?? null };
