import type { ComponentProps } from "react";
import { joinClassNames } from "@/lib/class-names";

const PIXELS = { sm: 32, lg: 64 } as const;

export type AppLogoSize = keyof typeof PIXELS;

type AppLogoProps = Omit<ComponentProps<"img">, "src" | "alt" | "width" | "height"> & {
  size: AppLogoSize;
};

export function AppLogo({ size, className, ...props }: AppLogoProps) {
  const pixels = PIXELS[size];
  return (
    <img
      src="/app-icon.png"
      alt="Quillbird"
      // The attributes reserve the box before the picture has loaded.
      width={pixels}
      height={pixels}
      className={joinClassNames(size === "sm" ? "size-8" : "size-16", "shrink-0 overflow-hidden rounded-[14px]", className)}
      {...props}
    />
  );
}
