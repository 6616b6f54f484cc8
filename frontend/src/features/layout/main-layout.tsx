import { Upload } from "lucide-react";
import { useEffect, useState } from "react";
import { Outlet } from "@/lib/hash-router";
import { driveCommands, pdfCommands } from "@/bridge/commands";
import { AppLogo } from "@/components/ui/app-logo";
import { Separator } from "@/components/ui/separator";
import { TooltipProvider } from "@/components/ui/tooltip";
import { AccountMismatchDialog } from "@/features/drive/account-mismatch-dialog";
import { DriveOpenProgressDialog } from "@/features/drive/drive-open-progress-dialog";
import { DrivePickerWaitDialog } from "@/features/drive/drive-picker-wait-dialog";
import { useDriveOpenWith } from "@/features/drive/use-drive-open-with";
import { useDrivePicker } from "@/features/drive/use-drive-picker";
import { usePdfIntake } from "@/features/pdf/pdf-intake";
import { useCurrentPdf } from "@/features/pdf/use-current-pdf";
import { runWhatsNewCheck } from "@/features/release-notes/whats-new-check";
import { WhatsNewDialog } from "@/features/release-notes/whats-new-dialog";
import { UpdatePill } from "@/features/updater/update-pill";
import { useSettingsStore } from "@/stores/settings-store";
import { useUserStore } from "@/stores/user-store";
import { LayoutContext, type LayoutActions } from "./layout-context";
import { openSettingsWindow, UserMenu } from "./user-menu";

/** The frame of the signed-in main window: header, the child route's view, the drop overlay and the dialogs. */
export function MainLayout() {
  const pdf = useCurrentPdf();
  const [pdfDropsSuppressed, suppressPdfDragDrop] = useState(false);
  const { isDragging, pickFile } = usePdfIntake(pdf, !pdfDropsSuppressed);
  useAccountLoads();
  useWhatsNewCheck();
  useSettingsShortcut();
  const drivePicker = useDrivePicker();
  const driveOpenWith = useDriveOpenWith();

  const actions: LayoutActions = {
    pickFile,
    clearPdf: async () => {
      await pdfCommands.clearPdf();
    },
    suppressPdfDragDrop,
    openGoogleDrive: async () => {
      const status = await driveCommands.getStatus();
      // Connecting happens in the settings window; the picker flow runs on without the caller waiting.
      if (status.connected) void drivePicker.open();
      else openSettingsWindow();
    },
  };

  return (
    <LayoutContext value={actions}>
      {/* Here rather than at the root: only the signed-in screens have tooltips, and their script loads late. */}
      <TooltipProvider delayDuration={0}>
        <div className="flex h-screen flex-col bg-[#fafafa]">
          <header className="flex items-center gap-3 px-6 py-4">
            <AppLogo size="sm" />
            <span className="text-lg font-bold tracking-tight">Quillbird</span>
            <div className="flex-1" />
            <UpdatePill pdf={pdf} />
            <UserMenu />
          </header>
          <Separator className="bg-[#e5e5e5]" />
          <div className="flex min-h-0 flex-1 flex-col">
            <Outlet />
          </div>
          {isDragging && <DropOverlay />}
          <WhatsNewDialog />
          <DrivePickerWaitDialog open={drivePicker.isOpen} onCancel={drivePicker.cancel} />
          <DriveOpenProgressDialog
            open={driveOpenWith.isOpening}
            progress={driveOpenWith.progress}
            onCancel={driveOpenWith.cancel}
          />
          <AccountMismatchDialog
            open={driveOpenWith.mismatch !== null}
            email={driveOpenWith.mismatch?.email ?? ""}
            onSwitch={() => void driveOpenWith.switchAccount()}
            onCancel={driveOpenWith.dismissMismatch}
          />
        </div>
      </TooltipProvider>
    </LayoutContext>
  );
}

function DropOverlay() {
  return (
    <div className="fixed inset-0 z-50 flex flex-col items-center justify-center gap-3 bg-background/80 backdrop-blur-sm">
      <div className="flex size-16 items-center justify-center rounded-full border-2 border-dashed border-primary">
        <Upload className="size-8 text-primary" />
      </div>
      <p className="text-lg font-semibold">Drop PDF here</p>
    </div>
  );
}

/** Loads the account and the settings whenever their store is idle: after each sign-in. */
function useAccountLoads() {
  const userStatus = useUserStore((state) => state.status);
  const settingsStatus = useSettingsStore((state) => state.status);
  useEffect(() => {
    const store = useUserStore.getState();
    if (userStatus === "idle" && store.status === "idle") void store.fetch();
  }, [userStatus]);
  useEffect(() => {
    const store = useSettingsStore.getState();
    if (settingsStatus === "idle" && store.status === "idle") void store.fetch();
  }, [settingsStatus]);
}

/** Asks once per layout, so once per sign-in, whether What's New is due; a failure is ignored. */
function useWhatsNewCheck() {
  useEffect(() => {
    void runWhatsNewCheck();
  }, []);
}

/** Control or Command with "," opens the settings window while the layout exists. */
function useSettingsShortcut() {
  useEffect(() => {
    function onKeyDown(event: KeyboardEvent) {
      if (event.key !== "," || !(event.ctrlKey || event.metaKey)) return;
      event.preventDefault();
      openSettingsWindow();
    }
    window.addEventListener("keydown", onKeyDown);
    return () => {
      window.removeEventListener("keydown", onKeyDown);
    };
  }, []);
}
