import { LoaderCircle } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Dialog, DialogClose, DialogContent, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { ScrollArea } from "@/components/ui/scroll-area";
import { useReleaseNotesStore } from "@/stores/release-notes-store";
import { ReleaseNotesMarkdown } from "./release-notes-markdown";

/** The release notes of the running version; every way of closing records the version as seen. */
export function WhatsNewDialog() {
  const dialogOpen = useReleaseNotesStore((state) => state.dialogOpen);
  const notes = useReleaseNotesStore((state) => state.notes);
  const closeDialog = useReleaseNotesStore((state) => state.closeDialog);

  return (
    <Dialog
      open={dialogOpen}
      onOpenChange={(open) => {
        if (!open) closeDialog();
      }}
    >
      <DialogContent aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>What&apos;s New{notes && ` in v${notes.version}`}</DialogTitle>
        </DialogHeader>
        <ScrollArea className="[&>[data-slot=scroll-area-viewport]]:max-h-[50vh]">
          <NotesBody />
        </ScrollArea>
        <DialogClose asChild>
          <Button className="w-full">Close</Button>
        </DialogClose>
      </DialogContent>
    </Dialog>
  );
}

function NotesBody() {
  const status = useReleaseNotesStore((state) => state.status);
  const body = useReleaseNotesStore((state) => state.notes?.body ?? "");
  switch (status) {
    case "idle":
      return null;
    case "loading":
      return (
        <div className="flex justify-center py-6">
          <LoaderCircle className="size-5 animate-spin text-muted-foreground" aria-label="Loading" />
        </div>
      );
    case "error":
      return <Notice>Release notes are not available right now</Notice>;
    case "loaded":
      return body ? <ReleaseNotesMarkdown body={body} /> : <Notice>No release notes for this version</Notice>;
  }
}

function Notice({ children }: { children: string }) {
  return <p className="py-6 text-center text-sm text-muted-foreground">{children}</p>;
}
