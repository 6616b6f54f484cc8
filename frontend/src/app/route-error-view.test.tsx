import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setTransport } from "@/bridge/transport";
import { installFakeHost, type FakeHost } from "@/test/fake-host";
import { RouteErrorView } from "./route-error-view";

const RESTART = "plugin:process|restart";

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
});
afterEach(() => {
  setTransport(null);
});

const recoverButton = () => screen.getByRole("button", { name: "Sign out and try again" });

async function clickRecover() {
  await act(async () => {
    fireEvent.click(recoverButton());
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

describe("RouteErrorView", () => {
  it("signs out, then restarts, with the button disabled meanwhile", async () => {
    host.answer("logout", null);
    host.answer(RESTART, () => new Promise(() => undefined));
    render(<RouteErrorView />);

    await clickRecover();

    expect(host.calls.map((call) => call.cmd)).toEqual(["logout", RESTART]);
    expect(recoverButton()).toHaveProperty("disabled", true);
  });

  it.each([
    {
      name: "a failed sign-out skips the restart",
      script: (fake: FakeHost) => {
        fake.fail("logout", { kind: "io", message: "Could not save your session. Please try again." });
      },
      commands: ["logout"],
      line: "route recovery sign out failed: Could not save your session. Please try again.",
    },
    {
      name: "a refused restart",
      script: (fake: FakeHost) => {
        fake.answer("logout", null);
        fake.fail(RESTART, "Command plugin:process|restart not allowed by ACL");
      },
      commands: ["logout", RESTART],
      line: "route recovery sign out failed: unknown",
    },
  ])("$name: logs the recovery failure and enables the button again", async ({ script, commands, line }) => {
    script(host);
    render(<RouteErrorView />);

    await clickRecover();

    expect(host.calls.map((call) => call.cmd).filter((cmd) => cmd !== "plugin:log|log")).toEqual(commands);
    expect(host.callsTo("plugin:log|log")).toContainEqual({ level: 5, message: line });
    expect(recoverButton()).toHaveProperty("disabled", false);
  });
});
