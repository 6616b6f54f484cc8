// From "react-router/dom": a navigation asked to flush synchronously (sign-out) needs ReactDOM.
import { RouterProvider } from "react-router/dom";
import { Toaster } from "@/components/ui/toaster";
import { TooltipProvider } from "@/components/ui/tooltip";
import type { MainRouter } from "./main-router";

/** The main window's root: one tooltip host and one toast host around the routes. */
export function MainApp({ router }: { router: MainRouter }) {
  return (
    <TooltipProvider delayDuration={0}>
      <RouterProvider router={router} />
      <Toaster />
    </TooltipProvider>
  );
}
