import { lazy } from "react";
import { HashRouter, redirect } from "@/lib/hash-router";
import { authCommands } from "@/bridge/commands";
import { prepareClassNames } from "@/lib/class-names";
import { SignInScreen } from "@/features/auth/sign-in-screen";
import { RouteErrorView } from "./route-error-view";

// The signed-in screens are scripts of their own: the sign-in screen needs none of them. No suspense boundary
// wraps them, so the window keeps what it showed until they are there.
const loadMainLayout = () => import("@/features/layout/main-layout");
const loadFillScreen = () => import("@/features/fill/fill-screen");
const MainLayout = lazy(async () => ({ default: (await loadMainLayout()).MainLayout }));
const FillScreen = lazy(async () => ({ default: (await loadFillScreen()).FillScreen }));

/**
 * The main window's routes, in the URL fragment. The sign-in check may emit "session-expired": the caller sends
 * the request for that listener first, so the banner does not miss it.
 */
export function createMainRouter(): HashRouter {
  // While a check runs the window keeps what it showed before: nothing at start.
  return new HashRouter({
    errorElement: <RouteErrorView />,
    children: [
      // Never drawn: its loader always redirects.
      { index: true, loader: () => redirect("/fill") },
      { path: "auth", element: <SignInScreen /> },
      {
        // Signed in only.
        loader: async () => {
          const signedIn = authCommands.getStatus();
          // The first screen's drawing waits for this answer: the class table is built meanwhile, not after it.
          prepareClassNames();
          if (!(await signedIn)) return redirect("/auth");
          // Only a signed-in window loads these; both together, before the layout draws.
          await Promise.all([loadMainLayout(), loadFillScreen()]);
          return null;
        },
        element: <MainLayout />,
        children: [{ path: "fill", element: <FillScreen /> }],
      },
    ],
  });
}
