import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "@/bridge/transport";
import { installFakeHost, type FakeHost } from "@/test/fake-host";
import { useSignIn } from "./use-sign-in";

const CANCELED = { kind: "auth", message: "Sign in canceled." };
const TIMED_OUT = { kind: "auth", message: "Sign in timed out. Please try again." };

let host: FakeHost;
/** Settles the sign-in that is waiting in the fake host. */
let finish: { resolve: (value: null) => void; reject: (reason: unknown) => void };

beforeEach(() => {
  host = installFakeHost();
  host.answer(
    "start_oauth_flow",
    () =>
      new Promise((resolve, reject) => {
        finish = { resolve, reject };
      }),
  );
  // As the back end does: ending the wait fails the waiting sign-in.
  host.answer("cancel_oauth_flow", () => {
    finish.reject(CANCELED);
    return null;
  });
});
afterEach(() => {
  setTransport(null);
});

function renderSignIn() {
  const onSignedIn = vi.fn();
  const view = renderHook(() => useSignIn(onSignedIn));
  let running: Promise<void> = Promise.resolve();
  return {
    onSignedIn,
    state: () => view.result.current,
    start: () => {
      act(() => {
        running = view.result.current.signIn();
      });
    },
    /** Runs `end`, which may press Cancel, and waits for the sign-in to finish. */
    settle: (end: (cancel: () => void) => void) =>
      act(async () => {
        end(() => {
          view.result.current.cancel();
        });
        await running;
      }),
  };
}

describe("useSignIn", () => {
  it("waits without an error line while the browser sign-in runs", () => {
    const signIn = renderSignIn();
    signIn.start();
    expect(signIn.state()).toMatchObject({ waiting: true, errorText: null });
    expect(host.calls.map((call) => call.cmd)).toEqual(["start_oauth_flow"]);
  });

  it.each([
    {
      name: "success",
      end: () => {
        finish.resolve(null);
      },
      errorText: null,
      signedIn: true,
    },
    {
      name: "a failure",
      end: () => {
        finish.reject(TIMED_OUT);
      },
      errorText: TIMED_OUT.message,
      signedIn: false,
    },
    {
      name: "Cancel",
      end: (cancel: () => void) => {
        cancel();
      },
      errorText: null,
      signedIn: false,
    },
    {
      name: "Cancel whose own call fails",
      end: (cancel: () => void) => {
        host.fail("cancel_oauth_flow", { kind: "state", message: "No sign in is waiting." });
        cancel();
        finish.reject(CANCELED);
      },
      errorText: null,
      signedIn: false,
    },
  ])("after $name: idle, error line $errorText", async ({ end, errorText, signedIn }) => {
    const signIn = renderSignIn();
    signIn.start();
    await signIn.settle(end);
    expect(signIn.state()).toMatchObject({ waiting: false, errorText });
    expect(signIn.onSignedIn).toHaveBeenCalledTimes(signedIn ? 1 : 0);
  });

  it("clears the error line as soon as the user starts again", async () => {
    const signIn = renderSignIn();
    signIn.start();
    await signIn.settle(() => {
      finish.reject(TIMED_OUT);
    });
    signIn.start();
    expect(signIn.state()).toMatchObject({ waiting: true, errorText: null });
  });

  it("shows the failure of the sign-in after a canceled one", async () => {
    const signIn = renderSignIn();
    signIn.start();
    await signIn.settle((cancel) => {
      cancel();
    });
    signIn.start();
    await signIn.settle(() => {
      finish.reject(TIMED_OUT);
    });
    expect(signIn.state().errorText).toBe(TIMED_OUT.message);
  });
});
