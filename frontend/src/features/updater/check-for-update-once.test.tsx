import { act, render } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { startWindow } from "@/app/start-window";
import { setTransport } from "@/bridge/transport";
import { installFakeHost } from "@/test/fake-host";

afterEach(() => {
  setTransport(null);
  window.history.replaceState(null, "", "/");
});

async function settle() {
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

// Alone in its file: the once-per-page mark lives in the module, and each test file gets fresh modules.
it("checks for an update once per page load, however often the main window's root is drawn", async () => {
  const host = installFakeHost({ windowLabel: "main" });
  host.answer("get_auth_status", false);
  host.answer("plugin:updater|check", null);

  for (let drawing = 0; drawing < 2; drawing++) {
    const view = render(startWindow("main"));
    await settle();
    view.rerender(startWindow("main"));
    await settle();
    view.unmount();
  }

  expect(host.callsTo("plugin:updater|check")).toEqual([{}]);
});
