import { LogIn, X } from "lucide-react";
import { useNavigate } from "@/lib/hash-router";
import { AppLogo } from "@/components/ui/app-logo";
import { Button } from "@/components/ui/button";
import { Separator } from "@/components/ui/separator";
import { useSessionExpiredStore } from "@/stores/session-expired-store";
import { useSignIn } from "./use-sign-in";

export function SignInScreen() {
  const navigate = useNavigate();
  const { waiting, errorText, signIn, cancel } = useSignIn(() => {
    void navigate("/fill");
  });
  const bannerVisible = useSessionExpiredStore((state) => state.visible);
  const dismissBanner = useSessionExpiredStore((state) => state.dismiss);

  return (
    <main className="flex min-h-screen flex-col items-center justify-center bg-[#fafafa]">
      <div className="flex w-[23.75rem] flex-col gap-4">
        {bannerVisible && <SessionExpiredBanner onDismiss={dismissBanner} />}
        <section className="flex flex-col items-center gap-8 rounded-2xl border border-[#e5e5e5] bg-[#fafafa] px-10 py-12 shadow-[0_4px_24px_#0000000a]">
          <div className="flex flex-col items-center text-center">
            <AppLogo size="lg" />
            <h1 className="mt-4 text-2xl font-bold tracking-tight">Quillbird</h1>
            <p className="mt-1.5 text-sm text-muted-foreground">AI-powered PDF form filling</p>
          </div>

          <div className="flex w-full items-center gap-3">
            <Separator className="flex-1 bg-[#e5e5e5]" />
            <span className="text-xs font-medium tracking-wide text-muted-foreground">Welcome</span>
            <Separator className="flex-1 bg-[#e5e5e5]" />
          </div>

          <div className="flex w-full flex-col gap-3">
            {waiting ? (
              <>
                <p className="text-center text-sm text-muted-foreground">Waiting for sign in via browser...</p>
                <Button variant="outline" className="w-full" onClick={cancel}>
                  Cancel
                </Button>
              </>
            ) : (
              <Button size="lg" className="w-full" onClick={() => void signIn()}>
                Sign in with browser
                <LogIn />
              </Button>
            )}
            {errorText !== null && <p className="text-center text-sm text-destructive">{errorText}</p>}
          </div>

          <p className="text-xs text-muted-foreground">Drop any PDF - AI does the rest</p>
        </section>
      </div>
    </main>
  );
}

function SessionExpiredBanner({ onDismiss }: { onDismiss: () => void }) {
  return (
    <div
      role="alert"
      className="flex items-center gap-3 rounded-[10px] border border-amber-200 bg-amber-50 px-4 py-3 text-sm text-amber-900"
    >
      <p className="flex-1">Your session expired. Please sign in again.</p>
      <button
        type="button"
        aria-label="Dismiss"
        onClick={onDismiss}
        className="shrink-0 cursor-pointer rounded-xs text-amber-900/70 transition-colors outline-none hover:text-amber-900 focus-visible:ring-[3px] focus-visible:ring-ring/50"
      >
        <X className="size-4" />
      </button>
    </div>
  );
}
