import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";
import { setTransport } from "@/bridge/transport";
import { installFakeHost, type FakeHost } from "@/test/fake-host";
import { useUpdaterStore } from "@/stores/updater-store";
import { UpdatePill } from "./update-pill";

const PDF = { name: "tax.pdf", path: "/home/ada/tax.pdf" };
const INSTALL = "plugin:updater|install";

let host: FakeHost;
beforeEach(async () => {
  host = installFakeHost({ windowLabel: "main" });
  host.answer("plugin:updater|check", { rid: 7, version: "2.0.0" });
  host.answer("plugin:updater|download", null);
  host.answer("plugin:dialog|ask", true);
  host.answer("plugin:dialog|message", null);
  host.answer("plugin:process|restart", null);
  await useUpdaterStore.getState().checkForUpdate();
});
afterEach(() => {
  setTransport(null);
});

async function clickUpdate() {
  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name: "Update" }));
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

it("does nothing on a further click while the installation waits: no question, no second install, no failure", async () => {
  // Like the back end: the first install waits, any other while it runs is refused.
  let answerFirst: (value?: unknown) => void = () => undefined;
  host.answer(INSTALL, () =>
    host.callsTo(INSTALL).length === 1
      ? new Promise((resolve) => (answerFirst = resolve))
      : Promise.reject(new Error("the update is already being installed")),
  );
  render(<UpdatePill pdf={PDF} />);

  await clickUpdate();
  await clickUpdate();
  await clickUpdate();

  expect(host.callsTo("plugin:dialog|ask")).toHaveLength(1);
  expect(host.callsTo(INSTALL)).toHaveLength(1);
  expect(screen.getByRole("button", { name: "Update" })).toBeDefined();

  await act(async () => {
    answerFirst(null);
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
  expect(host.callsTo("plugin:process|restart")).toHaveLength(1);
  expect(host.callsTo("plugin:dialog|message")).toEqual([]);
});
