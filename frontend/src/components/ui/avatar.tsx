import { Avatar as AvatarPrimitive } from "radix-ui";
import type { ComponentProps } from "react";
import { joinClassNames } from "@/lib/class-names";

type AvatarProps = ComponentProps<typeof AvatarPrimitive.Root> & { size?: "default" | "sm" | "lg" };

/** A clipped circle; only the fallback (an initial) is ever drawn, since no picture is given. */
function Avatar({ className, size = "default", ...props }: AvatarProps) {
  return (
    <AvatarPrimitive.Root
      data-slot="avatar"
      data-size={size}
      className={joinClassNames(
        "group/avatar relative flex shrink-0 overflow-hidden rounded-full data-[size=default]:size-8 data-[size=lg]:size-10 data-[size=sm]:size-6",
        className,
      )}
      {...props}
    />
  );
}

function AvatarFallback({ className, ...props }: ComponentProps<typeof AvatarPrimitive.Fallback>) {
  return (
    <AvatarPrimitive.Fallback
      data-slot="avatar-fallback"
      className={joinClassNames(
        "flex size-full items-center justify-center rounded-full bg-muted text-sm text-muted-foreground group-data-[size=sm]/avatar:text-xs",
        className,
      )}
      {...props}
    />
  );
}

export { Avatar, AvatarFallback };
