import { createHashRouter, redirect } from "react-router";
import { authCommands } from "@/bridge/commands";
import { SignInScreen } from "@/features/auth/sign-in-screen";
import { FillScreen } from "@/features/fill/fill-screen";
import { MainLayout } from "@/features/layout/main-layout";
import { RouteErrorView } from "./route-error-view";

function Blank() {
  return null;
}

export type MainRouter = ReturnType<typeof createHashRouter>;

/**
 * The main window's routes, in the URL fragment. `sessionExpiryListening` settles once the
 * "session-expired" listener is registered: the sign-in check waits for it, because the check
 * itself may emit that event and the banner must not miss it.
 */
export function createMainRouter(sessionExpiryListening: Promise<void>): MainRouter {
  return createHashRouter([
    {
      id: "root",
      errorElement: <RouteErrorView />,
      // While a check runs the window keeps what it showed before: nothing at start.
      HydrateFallback: Blank,
      children: [
        // Never drawn: its loader always redirects.
        { index: true, loader: () => redirect("/fill"), element: null },
        { path: "auth", element: <SignInScreen /> },
        {
          id: "authenticated",
          loader: async () => {
            await sessionExpiryListening;
            if (!(await authCommands.getStatus())) return redirect("/auth");
            return null;
          },
          element: <MainLayout />,
          children: [{ path: "fill", element: <FillScreen /> }],
        },
      ],
    },
  ]);
}
