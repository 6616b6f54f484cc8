import { act, render, screen } from "@testing-library/react";
import { lazy, type ReactNode, useEffect } from "react";
import { afterEach, describe, expect, it } from "vitest";
import {
  HashRouter,
  Outlet,
  type Redirect,
  redirect,
  type RootRoute,
  RouterProvider,
  useNavigate,
} from "./hash-router";

const started: HashRouter[] = [];
afterEach(() => {
  started.splice(0).forEach((router) => {
    router.dispose();
  });
  window.history.replaceState(null, "", "/");
});

async function settle() {
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

/** A loader that waits until the test lets it answer. */
function heldLoader() {
  let answer: (result: Redirect | null) => void = () => undefined;
  return {
    loader: () =>
      new Promise<Redirect | null>((resolve) => {
        answer = resolve;
      }),
    release(result: Redirect | null) {
      answer(result);
    },
  };
}

// Every view a drawing shows, in order, so a test can tell that a place was never drawn in between.
function recorder() {
  const drawn: string[] = [];
  function View({ name, children }: { name: string; children?: ReactNode }) {
    useEffect(() => {
      drawn.push(name);
    }, [name]);
    return (
      <section aria-label={name}>
        {name}
        {children}
      </section>
    );
  }
  return { drawn, View };
}

function startAt(hash: string, root: RootRoute) {
  window.history.replaceState(null, "", hash);
  const router = new HashRouter(root);
  started.push(router);
  const view = render(<RouterProvider router={router} />);
  return { router, view };
}

describe("hash router", () => {
  it.each([
    { check: "signed out", answer: redirect("/auth"), hash: "#/auth", shown: "sign-in" },
    { check: "signed in", answer: null, hash: "#/fill", shown: "layoutfill" },
  ])(
    "$check: follows the start's redirects with replaced history entries, draws nothing until the check answers",
    async ({ answer, hash, shown }) => {
      const { View } = recorder();
      const check = heldLoader();
      const historyLength = window.history.length;
      const { view } = startAt("#", {
        errorElement: <View name="error" />,
        children: [
          { index: true, loader: () => redirect("/fill") },
          { path: "auth", element: <View name="sign-in" /> },
          {
            loader: check.loader,
            element: (
              <View name="layout">
                <Outlet />
              </View>
            ),
            children: [{ path: "fill", element: <View name="fill" /> }],
          },
        ],
      });
      await settle();
      expect(window.location.hash).toBe("#/fill");
      expect(view.container.textContent).toBe("");

      check.release(answer);
      await settle();
      expect(window.location.hash).toBe(hash);
      expect(view.container.textContent).toBe(shown);
      expect(window.history.length).toBe(historyLength);
    },
  );

  it.each([
    { name: "a loader that fails", hash: "#/fill", failing: true },
    { name: "a view that throws while drawn", hash: "#/broken", failing: false },
    { name: "a path that matches no route", hash: "#/nowhere", failing: false },
  ])("draws the root's error view in place of everything for $name", async ({ hash, failing }) => {
    const { View } = recorder();
    function Broken(): ReactNode {
      throw new Error("broken view");
    }
    const quiet = console.error;
    console.error = () => undefined;
    try {
      startAt(hash, {
        errorElement: <View name="error" />,
        element: (
          <View name="root">
            <Outlet />
          </View>
        ),
        children: [
          {
            path: "fill",
            loader: () => (failing ? Promise.reject(new Error("Session expired. Please sign in again.")) : null),
            element: <View name="fill" />,
          },
          { path: "broken", element: <Broken /> },
        ],
      });
      await settle();
    } finally {
      console.error = quiet;
    }
    expect(screen.getByRole("region", { name: "error" })).toBeDefined();
    expect(screen.queryByRole("region", { name: "root" })).toBeNull();
  });

  it("draws a place without checks before a flushed navigation's promise settles", async () => {
    const { View } = recorder();
    let navigate: ReturnType<typeof useNavigate> = () => Promise.resolve();
    function Fill() {
      navigate = useNavigate();
      return <View name="fill" />;
    }
    startAt("#/fill", {
      errorElement: <View name="error" />,
      children: [
        { path: "auth", element: <View name="sign-in" /> },
        { path: "fill", element: <Fill /> },
      ],
    });
    await settle();

    let drawnWhenSettled = false;
    await act(async () => {
      await navigate("/auth", { flushSync: true });
      drawnWhenSettled = screen.queryByRole("region", { name: "sign-in" }) !== null;
    });
    expect(drawnWhenSettled).toBe(true);
    expect(window.location.hash).toBe("#/auth");
  });

  it("keeps only the newest navigation's result when an older check answers late", async () => {
    const { drawn, View } = recorder();
    const check = heldLoader();
    const { router } = startAt("#/fill", {
      errorElement: <View name="error" />,
      children: [
        { path: "auth", element: <View name="sign-in" /> },
        { path: "fill", loader: check.loader, element: <View name="fill" /> },
      ],
    });
    await settle();
    await act(() => router.navigate("/auth"));
    check.release(null);
    await settle();
    expect(drawn).toEqual(["sign-in"]);
  });

  it("follows the fragment when history moves", async () => {
    const { View } = recorder();
    startAt("#/auth", {
      errorElement: <View name="error" />,
      children: [
        { path: "auth", element: <View name="sign-in" /> },
        { path: "fill", element: <View name="fill" /> },
      ],
    });
    await settle();
    await act(async () => {
      window.history.replaceState(null, "", "#/fill");
      window.dispatchEvent(new PopStateEvent("popstate"));
      await Promise.resolve();
    });
    expect(screen.getByRole("region", { name: "fill" })).toBeDefined();
  });

  it("keeps showing the current place while the next place's lazily loaded view is on its way", async () => {
    const { View } = recorder();
    let deliver: () => void = () => undefined;
    const Later = lazy(
      () =>
        new Promise<{ default: () => ReactNode }>((resolve) => {
          deliver = () => {
            resolve({ default: () => <View name="fill" /> });
          };
        }),
    );
    const { router } = startAt("#/auth", {
      errorElement: <View name="error" />,
      children: [
        { path: "auth", element: <View name="sign-in" /> },
        { path: "fill", element: <Later /> },
      ],
    });
    await settle();
    await act(() => router.navigate("/fill"));
    expect(screen.getByRole("region", { name: "sign-in" })).toBeDefined();
    await act(async () => {
      deliver();
      await Promise.resolve();
    });
    await settle();
    expect(screen.getByRole("region", { name: "fill" })).toBeDefined();
    expect(screen.queryByRole("region", { name: "sign-in" })).toBeNull();
  });
});
