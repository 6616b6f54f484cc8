import { TriangleAlert } from "lucide-react";
import { useState } from "react";
import { authCommands } from "@/bridge/commands";
import { errorMessage } from "@/bridge/errors";
import { LogLevel, restartApp, writeLog } from "@/bridge/plugins";
import { StatusPanel } from "@/components/status-panel";
import { Button } from "@/components/ui/button";

/** Stands in for any route that failed to load or draw; the same words whatever the failure. */
export function RouteErrorView() {
  const [busy, setBusy] = useState(false);

  async function signOutAndRestart() {
    setBusy(true);
    try {
      await authCommands.logout();
      // A restart that succeeds ends this page.
      await restartApp();
    } catch (failure) {
      writeLog(LogLevel.error, `route recovery sign out failed: ${errorMessage(failure, "unknown")}`).catch(() => undefined);
      setBusy(false);
    }
  }

  return (
    <main className="flex h-screen flex-col bg-[#fafafa]">
      <StatusPanel
        icon={<TriangleAlert className="size-10 text-amber-500" />}
        title="Something needs your attention"
        subtitle="We could not load your session. Sign out and start fresh."
      >
        <Button disabled={busy} onClick={() => void signOutAndRestart()}>
          Sign out and try again
        </Button>
      </StatusPanel>
    </main>
  );
}
