import { act, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setTransport } from "@/bridge/transport";
import { useSessionExpiredStore } from "@/stores/session-expired-store";
import { installFakeHost, type FakeHost } from "@/test/fake-host";
import { startWindow } from "./start-window";
// The settings window's script loads on its own; loaded with this file, so a test waits for drawing only.
import "@/features/settings/settings-view";

let host: FakeHost;
afterEach(() => {
  setTransport(null);
  window.history.replaceState(null, "", "/");
});

async function settle() {
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

describe("startWindow", () => {
  describe("main window", () => {
    beforeEach(() => {
      host = installFakeHost({ windowLabel: "main" });
      useSessionExpiredStore.setState({ visible: false });
    });

    it("sends the session-expired listen request before asking for the sign-in, and does not wait for its answer", async () => {
      // The fake host, like the real one, registers a listener on receipt; only its answer is held back.
      host.holdListens();
      host.answer("get_auth_status", () => {
        host.emit("session-expired");
        return false;
      });
      const view = render(startWindow("main"));
      await settle();

      const commands = host.calls.map((call) => call.cmd);
      expect(commands.indexOf("plugin:event|listen")).toBeLessThan(commands.indexOf("get_auth_status"));
      expect(host.callsTo("get_auth_status")).toHaveLength(1);
      expect(useSessionExpiredStore.getState().visible).toBe(true);
      expect(window.location.hash).toBe("#/auth");
      host.releaseListens();
      view.unmount();
    });
  });

  it("draws the settings view in the settings window without listening for expiry or asking for the sign-in", async () => {
    host = installFakeHost({ windowLabel: "settings" });
    const view = render(startWindow("settings"));
    await waitFor(() => {
      expect(view.container.querySelector("main")).not.toBeNull();
    });
    await settle();
    expect(host.callsTo("get_auth_status")).toEqual([]);
    expect(host.callsTo("plugin:event|listen").map((call) => call.event)).not.toContain("session-expired");
    view.unmount();
  });
});
