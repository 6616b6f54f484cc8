import { useEffect } from "react";
// From "react-router/dom": a navigation asked to flush synchronously (sign-out) needs ReactDOM.
import { RouterProvider } from "react-router/dom";
import { Toaster } from "@/components/ui/toaster";
import { TooltipProvider } from "@/components/ui/tooltip";
import { checkForUpdateOnce } from "@/features/updater/update-flow";
import type { MainRouter } from "./main-router";

/** The main window's root: one tooltip host and one toast host around the routes, and the update check. */
export function MainApp({ router }: { router: MainRouter }) {
  useEffect(checkForUpdateOnce, []);
  return (
    <TooltipProvider delayDuration={0}>
      <RouterProvider router={router} />
      <Toaster />
    </TooltipProvider>
  );
}
