// Serves a built front end on 127.0.0.1 and opens it in Debian's Chromium, with the fake host defined
// as `window.__QUILLBIRD_IPC__` before the page's own scripts run.
import { createReadStream } from "node:fs";
import { mkdir, mkdtemp, rm, stat } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, expect, inject } from "vitest";
import { createFakeHost, type FakeHost } from "@/test/fake-host";

declare global {
  interface Window {
    __fakeHost: FakeHost;
    /** Hooks a scenario leaves for the test: finishing or failing a command it holds open. */
    __hooks: Record<string, (value?: unknown) => void>;
    /** Set by the `holdable` set-up: makes a command wait for the test. */
    __hold: (host: FakeHost, cmd: string) => void;
  }
}

const CHROMIUM = "/usr/bin/chromium";
const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];
/** The main window's size. */
const VIEWPORT = { width: 500, height: 650 };

const CONTENT_TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
};

export interface Scenario {
  windowLabel?: string;
  /**
   * Scripts the host's answers. It runs inside the page, so it may use only its argument and the
   * page's globals: it is sent there as source text.
   */
  setup?: (host: FakeHost) => void;
  /** Scripts run before `setup`, in order, under the same rule. */
  baseSetups?: ((host: FakeHost) => void)[];
  /** Installs a controllable clock before the page loads, for waits that a test fast-forwards. */
  fakeClock?: boolean;
  /** The window's inner size; the main window's by default. */
  viewport?: { width: number; height: number };
}

export interface OpenWindow {
  page: Page;
  /** Console errors and uncaught exceptions of the page so far. */
  errors: string[];
  /** The names of the commands the page has called, in order. */
  commandNames(): Promise<string[]>;
  /** The arguments of every call of one command. */
  callsTo(cmd: string): Promise<Record<string, unknown>[]>;
  /** The route path of the page's URL fragment ("/auth"). */
  route(): string;
  screenshot(name: string): Promise<void>;
}

export interface Harness {
  open(scenario?: Scenario): Promise<OpenWindow>;
  close(): Promise<void>;
}

function serve(root: string): Promise<Server> {
  const server = createServer((request, response) => {
    void (async () => {
      const pathname = decodeURIComponent(new URL(request.url ?? "/", "http://127.0.0.1").pathname);
      const file = path.join(root, pathname === "/" ? "index.html" : path.normalize(pathname));
      const inside = file.startsWith(root + path.sep);
      const found = inside && (await stat(file).catch(() => null))?.isFile();
      if (!found) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { "Content-Type": CONTENT_TYPES[path.extname(file)] ?? "application/octet-stream" });
      createReadStream(file).pipe(response);
    })();
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      resolve(server);
    });
  });
}

function initScript({ windowLabel = "main", setup, baseSetups = [] }: Scenario): string {
  // createFakeHost is written to use nothing from outside its own body, so its source runs as it is.
  return `(() => {
    const createFakeHost = ${createFakeHost.toString()};
    const host = createFakeHost(${JSON.stringify({ windowLabel })});
    window.__hooks = {};
    ${[...baseSetups, ...(setup ? [setup] : [])].map((each) => `(${each.toString()})(host);`).join("\n    ")}
    window.__fakeHost = host;
    window.__QUILLBIRD_IPC__ = host.ipc;
  })();`;
}

export async function startHarness(distDir: string, screenshotDir: string): Promise<Harness> {
  const root = path.resolve(distDir);
  const server = await serve(root);
  const { port } = server.address() as AddressInfo;
  const userDataDir = await mkdtemp(path.join(tmpdir(), "quillbird-chromium-"));
  let context: BrowserContext;
  try {
    context = await chromium.launchPersistentContext(userDataDir, {
      executablePath: CHROMIUM,
      headless: true,
      args: CHROMIUM_FLAGS,
      viewport: VIEWPORT,
    });
  } catch (error) {
    server.close();
    await rm(userDataDir, { recursive: true, force: true });
    throw error;
  }
  await mkdir(screenshotDir, { recursive: true });
  let clockInstalled = false;
  let warm = false;

  async function open(scenario: Scenario = {}): Promise<OpenWindow> {
    const page = await context.newPage();
    // A step that cannot happen fails on its own line rather than at the test's time-out. Loading the page is
    // given longer: a cold browser on a busy machine can need more than a step's time for its first page.
    page.setDefaultTimeout(10_000);
    page.setDefaultNavigationTimeout(20_000);
    const errors: string[] = [];
    page.on("console", (message) => {
      if (message.type() === "error") errors.push(message.text());
    });
    page.on("pageerror", (error) => {
      errors.push(error.message);
    });
    await page.addInitScript({ content: initScript(scenario) });
    if (scenario.viewport) await page.setViewportSize(scenario.viewport);
    if (scenario.fakeClock) {
      // Paused: time moves only when the test moves it. The clock runs from its install until the pause, and on a
      // busy machine that can take more than a second: the pause is far enough ahead. Tests move time relatively.
      await page.clock.install({ time: 0 });
      await page.clock.pauseAt(60_000);
      clockInstalled = true;
    } else if (clockInstalled) {
      // The clock belongs to the whole browser context: a window after a paused one lets time flow again.
      await page.clock.resume();
    }
    await page.goto(`http://127.0.0.1:${port}/`);
    if (!warm) {
      // The browser's first page also fetches and compiles the later chunks: that wait belongs to loading, not to
      // the test's first step.
      await page.waitForLoadState("networkidle");
      warm = true;
    }
    return {
      page,
      errors,
      commandNames: () => page.evaluate(() => window.__fakeHost.calls.map((call) => call.cmd)),
      callsTo: (cmd) => page.evaluate((name) => window.__fakeHost.callsTo(name), cmd),
      route: () => new URL(page.url()).hash.replace(/^#/, "") || "/",
      screenshot: async (name) => {
        // Rest colours, not hover ones: the pointer is wherever the last click left it.
        await page.mouse.move(0, 0);
        await page.screenshot({ path: path.join(screenshotDir, `${name}.png`), animations: "disabled" });
      },
    };
  }

  async function close() {
    await context.close();
    server.close();
    await rm(userDataDir, { recursive: true, force: true });
  }

  return { open, close };
}

const SCREENSHOTS = path.resolve(
  process.env.QUILLBIRD_SCREENSHOT_DIR ?? path.join(import.meta.dirname, "..", "test-results"),
);

/**
 * Starts one harness for a test file and closes each opened window after its test, failing the test on any page
 * error: a blocked inline style or script, or a view that threw, shows up there.
 */
export function setUpBrowserHarness(): (scenario: Scenario) => Promise<OpenWindow> {
  let harness: Harness;
  let shown: OpenWindow | null = null;
  beforeAll(async () => {
    harness = await startHarness(inject("distDir"), SCREENSHOTS);
  });
  afterAll(async () => {
    await harness.close();
  });
  afterEach(async () => {
    if (!shown) return;
    const { page, errors } = shown;
    shown = null;
    await page.close();
    expect(errors).toEqual([]);
  });
  return async (scenario) => {
    shown = await harness.open(scenario);
    return shown;
  };
}
