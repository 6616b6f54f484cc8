import type { ComponentProps } from "react";
import { joinClassNames } from "@/lib/class-names";

type DropZoneProps = ComponentProps<"div"> & {
  /** Files are being dragged over it. */
  dragging?: boolean;
};

/** The dashed drop-zone look; what it does on a click or a drop belongs to the caller. */
function DropZone({ className, dragging = false, ...props }: DropZoneProps) {
  return (
    <div
      data-slot="drop-zone"
      data-dragging={dragging}
      className={joinClassNames(
        "border-2 border-dashed transition-colors",
        // The drag look must win over the hover look, and the pointer is over the zone during a drag.
        dragging ? "border-primary bg-primary/5" : "border-[#e5e5e5] hover:border-[#c0c0c0] hover:bg-muted/40",
        className,
      )}
      {...props}
    />
  );
}

export { DropZone };
