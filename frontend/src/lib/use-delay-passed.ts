import { useEffect, useState } from "react";

/**
 * True once `active` has held for `ms` without a break; false again as soon as it ends, so each new
 * stretch waits the whole delay again.
 */
export function useDelayPassed(active: boolean, ms: number): boolean {
  const [passed, setPassed] = useState(false);
  useEffect(() => {
    if (!active) return;
    const timer = setTimeout(() => {
      setPassed(true);
    }, ms);
    return () => {
      clearTimeout(timer);
      setPassed(false);
    };
  }, [active, ms]);
  return active && passed;
}
