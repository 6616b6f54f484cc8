import { RouterProvider } from "react-router";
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
