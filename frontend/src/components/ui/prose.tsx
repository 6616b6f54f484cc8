import type { ComponentProps } from "react";
import { joinClassNames } from "@/lib/class-names";

// A task list's check boxes stand where the bullets would.
const TASK_LISTS = "[&_.contains-task-list]:list-none [&_.contains-task-list]:ps-0";

/** Long-text typography at its small size and without a maximum width, for rendered Markdown. */
function Prose({ className, ...props }: ComponentProps<"div">) {
  return (
    <div data-slot="prose" className={joinClassNames("prose prose-sm max-w-none", TASK_LISTS, className)} {...props} />
  );
}

export { Prose };
