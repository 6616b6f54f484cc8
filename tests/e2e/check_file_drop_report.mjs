// Checks what the page heard of a real drag: an enter and a drop, each with the dropped file's full path.
import { readFileSync } from "node:fs";

const [reportPath, droppedPath] = process.argv.slice(2);
const { script } = JSON.parse(readFileSync(reportPath, "utf8"));
const failures = [];
const expect = (ok, what) => ok || failures.push(what);
const events = Array.isArray(script) ? script : [];
const named = (name) => events.find((e) => e.event === name);

const enter = named("quillbird://drag-enter");
const drop = named("quillbird://drag-drop");
expect(enter && JSON.stringify(enter.payload.paths) === JSON.stringify([droppedPath]), `enter: ${JSON.stringify(enter)}`);
expect(drop && JSON.stringify(drop.payload.paths) === JSON.stringify([droppedPath]), `drop: ${JSON.stringify(drop)}`);
expect(drop && drop.payload.position.x > 0 && drop.payload.position.y > 0, "the drop has no position");
expect(events.indexOf(enter) < events.indexOf(drop), "the drop came before the enter");

if (failures.length > 0) {
    console.error(failures.map((f) => `file drop: ${f}`).join("\n"), "\nevents:", JSON.stringify(events));
    process.exit(1);
}
console.log("file drop: enter and drop carried the full path");
