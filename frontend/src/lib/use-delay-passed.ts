import { useEffect, useState } from "react";

/**
 * True once `active` has held for `ms`. Each new stretch of `active` starts false again and waits the whole
 * delay; when `active` ends the value stays, so a dialog that fades out keeps what it showed.
 */
export function useDelayPassed(active: boolean, ms: number): boolean {
  const [passed, setPassed] = useState(false);
  const [wasActive, setWasActive] = useState(active);
  if (active !== wasActive) {
    // Reset while rendering, so that a new stretch never shows the last one's value for a frame.
    setWasActive(active);
    if (active) setPassed(false);
  }
  useEffect(() => {
    if (!active) return;
    const timer = setTimeout(() => {
      setPassed(true);
    }, ms);
    return () => {
      clearTimeout(timer);
    };
  }, [active, ms]);
  return passed;
}
