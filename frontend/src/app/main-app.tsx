import { lazy, Suspense, useEffect, useState } from "react";
import { checkForUpdateOnce } from "@/features/updater/update-flow";
import { type HashRouter, RouterProvider } from "@/lib/hash-router";

// Toasts come only from the signed-in screens: the host's script loads once the first frame is drawn.
const Toaster = lazy(async () => ({ default: (await import("@/components/ui/toaster")).Toaster }));

function useFirstFrameDrawn(): boolean {
  const [drawn, setDrawn] = useState(false);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    // A task queued from the frame callback runs once that frame is drawn.
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => {
        setDrawn(true);
      }, 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, []);
  return drawn;
}

/** The main window's root: the routes, one toast host, and the update check. */
export function MainApp({ router }: { router: HashRouter }) {
  useEffect(checkForUpdateOnce, []);
  const firstFrameDrawn = useFirstFrameDrawn();
  return (
    <>
      <RouterProvider router={router} />
      {firstFrameDrawn && (
        <Suspense fallback={null}>
          <Toaster />
        </Suspense>
      )}
    </>
  );
}
