import { act, render } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";

afterEach(() => {
  vi.restoreAllMocks();
});

// The platform is read from the web view's user agent when the module loads: each case loads it afresh.
it.each([
  {
    platform: "macOS",
    userAgent: "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)",
    hint: "You can also right-click any PDF in Finder and choose Open With → Quillbird Desktop",
  },
  {
    platform: "Windows",
    userAgent: "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Edg/120.0.0.0",
    hint: "You can also right-click any PDF in Explorer and choose Fill with Quillbird",
  },
  {
    platform: "Linux",
    userAgent: "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15",
    hint: "You can also right-click any PDF in your file manager and choose Open With → Quillbird Desktop",
  },
])("words the right-click hint for $platform", async ({ userAgent, hint }) => {
  vi.spyOn(navigator, "userAgent", "get").mockReturnValue(userAgent);
  vi.resetModules();
  const { installFakeHost } = await import("@/test/fake-host");
  const { TooltipProvider } = await import("@/components/ui/tooltip");
  const { EmptyState } = await import("./empty-state");
  const host = installFakeHost({ windowLabel: "main" });
  host.answer("get_google_drive_status", { connected: false, email: null });

  const view = render(
    <TooltipProvider>
      <EmptyState onBrowse={() => undefined} onGoogleDrive={() => undefined} />
    </TooltipProvider>,
  );
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));

  const hints = Array.from(view.container.querySelectorAll("p")).map((p) => p.textContent);
  expect(hints).toContain(hint);
  view.unmount();
  // Loading the modules afresh is slow on a busy machine; the limit only catches a hang.
}, 30_000);
