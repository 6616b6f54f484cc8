// The page side of the bridge is plain script that the desktop host injects; it is loaded here as text,
// with the host's label substitution, into a fresh window per test.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import script from "../../../src/host/bridge.js?raw";

const LABEL_TOKEN = '"__QUILLBIRD_WINDOW_LABEL__"';
const MAX_BYTES_TOKEN = "__QUILLBIRD_MAX_MESSAGE_BYTES__";
// A small cap, as the host would substitute its own, so the refusal of larger messages is cheap to show.
const MAX_BYTES = 4096;

interface PageChannel {
  readonly id: number;
  onmessage: ((message: unknown) => void) | null;
  toJSON(): unknown;
}

interface PageIpc {
  invoke(cmd: unknown, args?: unknown): Promise<unknown>;
  Channel: new () => PageChannel;
  deliver(message: unknown): void;
  windowLabel: string;
}

type PageWindow = Window & {
  __QUILLBIRD_IPC__?: PageIpc;
  webkit?: unknown;
  chrome?: unknown;
};

const frames: HTMLIFrameElement[] = [];
afterEach(() => {
  for (const frame of frames.splice(0)) frame.remove();
});

function freshWindow(): PageWindow {
  const frame = document.createElement("iframe");
  document.body.append(frame);
  frames.push(frame);
  if (!frame.contentWindow) throw new Error("no frame window");
  return frame.contentWindow as PageWindow;
}

function inject(page: PageWindow, label = "main") {
  const text = script.replace(LABEL_TOKEN, JSON.stringify(label)).replace(MAX_BYTES_TOKEN, String(MAX_BYTES));
  // eslint-disable-next-line @typescript-eslint/no-implied-eval -- runs the host's script text as the host does
  const run = new Function("window", text) as (window: PageWindow) => void;
  run(page);
  const ipc = page.__QUILLBIRD_IPC__;
  if (!ipc) throw new Error("the bridge script defined nothing");
  return ipc;
}

let page: PageWindow;
let posted: string[];
let ipc: PageIpc;

beforeEach(() => {
  page = freshWindow();
  posted = [];
  page.webkit = { messageHandlers: { ipc: { postMessage: (text: string) => posted.push(text) } } };
  ipc = inject(page);
});

function sent(index = posted.length - 1): { id: number; cmd: string; args: unknown } {
  const text = posted[index];
  if (text === undefined) throw new Error("nothing was posted");
  return JSON.parse(text) as { id: number; cmd: string; args: unknown };
}

describe("bridge script", () => {
  it("holds the label token once, and the host's substitution becomes the window label", () => {
    expect(script.split(LABEL_TOKEN)).toHaveLength(2);
    expect(inject(freshWindow(), 'se"tt</script>ings').windowLabel).toBe('se"tt</script>ings');
  });

  it("posts each call as JSON text with a fresh id, and an empty object for absent arguments", () => {
    void ipc.invoke("get_pdf_info");
    void ipc.invoke("set_pdf_path", { path: "/a.pdf", source: "drag-drop" });
    expect(posted.map((_, index) => sent(index))).toEqual([
      { id: 1, cmd: "get_pdf_info", args: {} },
      { id: 2, cmd: "set_pdf_path", args: { path: "/a.pdf", source: "drag-drop" } },
    ]);
  });

  it.each([
    { name: "a value", answer: { ok: true, value: { name: "a.pdf", path: "/a.pdf" } }, resolves: { name: "a.pdf", path: "/a.pdf" } },
    { name: "no value", answer: { ok: true }, resolves: null },
    { name: "an error record", answer: { ok: false, error: { kind: "io", message: "Gone.", extra: 1 } }, rejects: { kind: "io", message: "Gone.", extra: 1 } },
    { name: "a dispatch failure text", answer: { ok: false, error: "Command foo not found" }, rejects: "Command foo not found" },
  ])("settles a call with $name", async ({ answer, resolves, rejects }) => {
    const call = ipc.invoke("foo", {});
    ipc.deliver({ id: sent().id, ...answer });
    if (rejects === undefined) await expect(call).resolves.toEqual(resolves);
    else await expect(call).rejects.toEqual(rejects);
  });

  it.each(["</script>", '"); alert(1); ("', "'); alert(1); ('", "\u2028\u2029"])(
    "carries %j as a plain string both ways, never as script",
    async (text) => {
      const alert = vi.fn();
      page.alert = alert;
      const call = ipc.invoke("echo", { text });
      const outgoing = sent();
      expect(outgoing.args).toEqual({ text });
      ipc.deliver({ id: outgoing.id, ok: true, value: text });
      await expect(call).resolves.toBe(text);
      expect(alert).not.toHaveBeenCalled();
    },
  );

  it("settles each id once and ignores unknown ids and malformed messages", async () => {
    const call = ipc.invoke("get_auth_status", {});
    const { id } = sent();
    for (const message of [null, "not an object", { id: 999, ok: true, value: "stray" }]) ipc.deliver(message);
    ipc.deliver({ id, ok: true, value: true });
    ipc.deliver({ id, ok: false, error: "late duplicate" });
    await expect(call).resolves.toBe(true);
  });

  it("sends a channel argument as its handle and hands its messages on in index order", () => {
    const channel = new ipc.Channel();
    const received: unknown[] = [];
    channel.onmessage = (message) => received.push(message);
    void ipc.invoke("open_drive_file", { fileId: "f1", onProgress: channel });
    expect(sent().args).toEqual({ fileId: "f1", onProgress: { __quillbirdChannel: channel.id } });

    for (const index of [2, 0, 0, 3, 1]) ipc.deliver({ channel: channel.id, index, message: { downloaded: index } });

    expect(received).toEqual([0, 1, 2, 3].map((index) => ({ downloaded: index })));
  });

  it("keeps channels apart and goes on after a handler throws", () => {
    const reportError = vi.fn();
    page.reportError = reportError;
    const first = new ipc.Channel();
    const second = new ipc.Channel();
    const received: unknown[] = [];
    first.onmessage = (message) => {
      if (message === "boom") throw new Error("handler failed");
      received.push(["first", message]);
    };
    second.onmessage = (message) => received.push(["second", message]);

    ipc.deliver({ channel: first.id, index: 1, message: "after" });
    ipc.deliver({ channel: second.id, index: 0, message: "other" });
    ipc.deliver({ channel: first.id, index: 0, message: "boom" });

    expect(first.id).not.toBe(second.id);
    expect(received).toEqual([
      ["second", "other"],
      ["first", "after"],
    ]);
    expect(reportError).toHaveBeenCalledOnce();
  });

  it("talks to the Edge web view when there is no WebKit handler, and rejects when there is neither", async () => {
    const edge = freshWindow();
    const edgePosted: string[] = [];
    const messages = new EventTarget();
    edge.chrome = {
      webview: {
        postMessage: (text: string) => edgePosted.push(text),
        addEventListener: messages.addEventListener.bind(messages),
      },
    };
    const call = inject(edge).invoke("logout", {});
    expect(edgePosted.map((text) => JSON.parse(text) as unknown)).toEqual([{ id: 1, cmd: "logout", args: {} }]);
    // The host's answer arrives as a message event whose data is already parsed.
    messages.dispatchEvent(new MessageEvent("message", { data: { id: 1, ok: true, value: null } }));
    await expect(call).resolves.toBeNull();

    await expect(inject(freshWindow()).invoke("logout", {})).rejects.toMatch(/^Could not send command logout: /);
  });

  it("rejects arguments that cannot be sent as JSON without posting them", async () => {
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    await expect(ipc.invoke("submit_fill", cyclic)).rejects.toMatch(/^Could not send command submit_fill: /);
    expect(posted).toEqual([]);
  });

  it.each([
    { name: "a lone surrogate", args: { text: "a\uD800b" } },
    { name: "a message over the host's cap", args: { text: "é".repeat(MAX_BYTES) } },
  ])("refuses $name with a rejection instead of posting it", async ({ args }) => {
    await expect(ipc.invoke("echo", args)).rejects.toMatch(/^Could not send command echo: /);
    expect(posted).toEqual([]);
  });

  it("cannot be replaced or changed by the page, nor by a second injection", () => {
    const again = inject(page, "other");
    expect(again).toBe(ipc);
    expect(ipc.windowLabel).toBe("main");
    expect(Object.isFrozen(ipc)).toBe(true);
    expect(() => {
      page.__QUILLBIRD_IPC__ = undefined;
    }).toThrow(TypeError);
  });
});
