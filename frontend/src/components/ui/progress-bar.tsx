import { Progress as ProgressPrimitive } from "radix-ui";
import type { ComponentProps } from "react";
import { joinClassNames } from "@/lib/class-names";

type ProgressBarProps = Omit<ComponentProps<typeof ProgressPrimitive.Root>, "value" | "max"> & {
  /** 0 to 100; absent counts as 0. */
  value?: number | null;
};

function ProgressBar({ className, value, ...props }: ProgressBarProps) {
  // A bar without a value is an empty bar, not an indeterminate one.
  const percent = value ?? 0;
  return (
    <ProgressPrimitive.Root
      data-slot="progress"
      value={percent}
      max={100}
      className={joinClassNames("relative h-2 w-full overflow-hidden rounded-full bg-primary/20", className)}
      {...props}
    >
      <ProgressPrimitive.Indicator
        data-slot="progress-indicator"
        className="h-full w-full flex-1 bg-primary transition-all"
        style={{ transform: `translateX(-${100 - percent}%)` }}
      />
    </ProgressPrimitive.Root>
  );
}

export { ProgressBar };
