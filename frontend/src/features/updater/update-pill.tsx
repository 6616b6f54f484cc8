import type { PdfInfo } from "@/bridge/types";
import { Button } from "@/components/ui/button";
import { useUpdaterStore } from "@/stores/updater-store";
import { installWithConfirmation } from "./update-flow";

/** The header's "Update" pill, there only while a verified update waits to be installed. */
export function UpdatePill({ pdf }: { pdf: PdfInfo | null }) {
  const ready = useUpdaterStore((state) => state.status === "ready");
  if (!ready) return null;
  return (
    <Button
      size="sm"
      className="rounded-full bg-green-600 text-white hover:bg-green-700"
      onClick={() => void installWithConfirmation(pdf)}
    >
      Update
    </Button>
  );
}
