import { lazy, Suspense, useEffect } from "react";
// From "react-router/dom": a navigation asked to flush synchronously (sign-out) needs ReactDOM.
import { RouterProvider } from "react-router/dom";
import { checkForUpdateOnce } from "@/features/updater/update-flow";
import type { MainRouter } from "./main-router";

// Toasts come only from the signed-in screens: the host's script loads beside the first screen, not before it.
const Toaster = lazy(async () => ({ default: (await import("@/components/ui/toaster")).Toaster }));

/** The main window's root: the routes, one toast host, and the update check. */
export function MainApp({ router }: { router: MainRouter }) {
  useEffect(checkForUpdateOnce, []);
  return (
    <>
      <RouterProvider router={router} />
      <Suspense fallback={null}>
        <Toaster />
      </Suspense>
    </>
  );
}
