import { ArrowRightLeft } from "lucide-react";
import { Button } from "@/components/ui/button";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "@/components/ui/dialog";

interface AccountMismatchDialogProps {
  open: boolean;
  /** The connected account's address; nothing is said of it when empty. */
  email: string;
  onSwitch: () => void;
  onCancel: () => void;
}

/** A Drive file of another Google account than the connected one: offers to connect that account instead. */
export function AccountMismatchDialog({ open, email, onSwitch, onCancel }: AccountMismatchDialogProps) {
  return (
    <Dialog
      open={open}
      onOpenChange={(stillOpen) => {
        if (!stillOpen) onCancel();
      }}
    >
      <DialogContent showCloseButton={false} className="max-w-80 sm:max-w-80">
        <DialogHeader>
          <DialogTitle>Different account connected</DialogTitle>
          <DialogDescription>
            This file belongs to a different Google account than the one connected to Quillbird.
          </DialogDescription>
        </DialogHeader>
        {email !== "" && (
          <p className="text-center text-sm text-muted-foreground sm:text-left">
            Connected as <span className="font-medium text-foreground">{email}</span>.
          </p>
        )}
        <DialogFooter>
          <Button variant="ghost" size="sm" onClick={onCancel}>
            Cancel
          </Button>
          <Button size="sm" onClick={onSwitch}>
            Switch account
            <ArrowRightLeft aria-hidden="true" />
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
