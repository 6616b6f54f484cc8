import { useRef, useState } from "react";
import { authCommands } from "@/bridge/commands";
import { isAppError } from "@/bridge/errors";

export interface SignIn {
  /** A browser sign-in is under way. */
  waiting: boolean;
  /** The message of the last failed sign-in that the user did not cancel. */
  errorText: string | null;
  signIn: () => Promise<void>;
  cancel: () => void;
}

function failureText(failure: unknown): string {
  return isAppError(failure) ? failure.message : String(failure);
}

/** The browser sign-in of the sign-in screen; `onSignedIn` runs after a successful one. */
export function useSignIn(onSignedIn: () => void): SignIn {
  const [waiting, setWaiting] = useState(false);
  const [errorText, setErrorText] = useState<string | null>(null);
  // A flag rather than the failure's text: the wait that Cancel ends fails like any other. Cancel is
  // offered only while waiting, and every sign-in clears the flag when it ends.
  const canceledByUser = useRef(false);

  async function signIn() {
    setWaiting(true);
    setErrorText(null);
    try {
      await authCommands.startOAuthFlow();
      onSignedIn();
    } catch (failure) {
      if (!canceledByUser.current) setErrorText(failureText(failure));
    } finally {
      setWaiting(false);
      canceledByUser.current = false;
    }
  }

  function cancel() {
    canceledByUser.current = true;
    // The waiting sign-in fails once the back end has ended it; this call's own failure is only logged.
    authCommands.cancelOAuthFlow().catch(() => undefined);
  }

  return { waiting, errorText, signIn, cancel };
}
