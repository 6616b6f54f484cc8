import type { ComponentProps } from "react";
import { joinClassNames } from "@/lib/class-names";

/** Long-text typography at its small size and without a maximum width, for rendered Markdown. */
function Prose({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="prose" className={joinClassNames("prose prose-sm max-w-none", className)} {...props} />;
}

export { Prose };
