import { ChevronRight, Info, Pin, Puzzle, Settings, type LucideIcon } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { GOOGLE_DRIVE_SERVICE } from "@/bridge/events";
import { getAppVersion } from "@/bridge/plugins";
import { Button } from "@/components/ui/button";
import { Separator } from "@/components/ui/separator";
import { Switch } from "@/components/ui/switch";
import { Toaster } from "@/components/ui/toaster";
import { GoogleDriveLogo } from "@/features/drive/google-drive-logo";
import { WhatsNewDialog } from "@/features/release-notes/whats-new-dialog";
import { useReleaseNotesStore } from "@/stores/release-notes-store";
import { useSettingsStore } from "@/stores/settings-store";
import { useGoogleDriveRow, type GoogleDriveConnection } from "./use-google-drive-row";

// Fixed at build time, like the version it stands beside.
const BUILD_DATE = "2026-06-03";

/** The whole page of the settings window. It works signed in or not: nothing in it needs the sign-in. */
export function SettingsView() {
  const version = useRunningVersion();
  useSettingsLoad();

  // The dialog and the toast host stay outside the column: an item there, even an empty one, adds a gap.
  return (
    <>
      <main className="flex h-screen flex-col gap-7 overflow-y-auto p-6">
        <Section icon={Settings} name="General">
          <AlwaysOnTopRow />
        </Section>
        <Section icon={Puzzle} name="Integrations">
          <GoogleDriveRow />
        </Section>
        <Section icon={Info} name="About">
          <AboutCard version={version} />
        </Section>
      </main>
      <WhatsNewDialog />
      <Toaster />
    </>
  );
}

/** The running version, or null while unknown; a failed query leaves it unknown. */
function useRunningVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let shown = true;
    getAppVersion().then(
      (answer) => {
        if (shown) setVersion(answer);
      },
      () => undefined,
    );
    return () => {
      shown = false;
    };
  }, []);
  return version;
}

/** Reads the stored settings once, which also applies them to both windows again. */
function useSettingsLoad() {
  useEffect(() => {
    const store = useSettingsStore.getState();
    if (store.status === "idle") void store.fetch();
  }, []);
}

function Section({ icon: Icon, name, children }: { icon: LucideIcon; name: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-3" aria-label={name}>
      <h2 className="flex items-center gap-1.5 text-xs font-semibold tracking-wide text-muted-foreground">
        <Icon className="size-3.5" />
        {name}
      </h2>
      <div className="rounded-[10px] border border-[#efefef] bg-[#fafafa]">{children}</div>
    </section>
  );
}

interface SettingsRowProps {
  tile: ReactNode;
  title: string;
  description: ReactNode;
  control: ReactNode;
}

function SettingsRow({ tile, title, description, control }: SettingsRowProps) {
  return (
    <div className="flex items-center gap-3 p-3.5">
      <div className="flex size-8 shrink-0 items-center justify-center rounded-[10px] bg-[#f0f0f0] text-[#555] [&_svg]:size-4">
        {tile}
      </div>
      <div className="min-w-0 flex-1">
        <p className="text-[13px] font-medium text-[#1a1a1a]">{title}</p>
        {description}
      </div>
      {control}
    </div>
  );
}

function AlwaysOnTopRow() {
  const alwaysOnTop = useSettingsStore((state) => state.alwaysOnTop);
  const update = useSettingsStore((state) => state.update);
  return (
    <SettingsRow
      tile={<Pin />}
      title="Always on top"
      description={<p className="text-xs text-muted-foreground">Keep this window above all others</p>}
      control={
        // Controlled by the store: the switch moves when the back end's answer arrives, not on the click.
        <Switch
          id="always-on-top"
          aria-label="Always on top"
          className="cursor-pointer"
          checked={alwaysOnTop}
          onCheckedChange={(checked) => void update({ alwaysOnTop: checked })}
        />
      }
    />
  );
}

function GoogleDriveRow() {
  const row = useGoogleDriveRow();
  return (
    <SettingsRow
      tile={<GoogleDriveLogo />}
      title={GOOGLE_DRIVE_SERVICE}
      description={<GoogleDriveStatusLine row={row} />}
      control={<GoogleDriveButton row={row} />}
    />
  );
}

function GoogleDriveStatusLine({ row }: { row: GoogleDriveConnection }) {
  if (row.status?.connected) {
    return (
      <p className="flex min-w-0 items-center gap-1.5">
        <span className="size-1.5 shrink-0 rounded-full bg-green-500" />
        <span className="truncate text-xs text-muted-foreground">{row.status.email}</span>
      </p>
    );
  }
  if (row.error) return <p className="text-xs text-destructive">{row.error}</p>;
  return (
    <p className="text-xs text-muted-foreground">{row.connecting ? "Waiting for Google sign in..." : "Not connected"}</p>
  );
}

function GoogleDriveButton({ row }: { row: GoogleDriveConnection }) {
  if (!row.status) return null;
  const look = { variant: "outline", size: "sm", className: "text-xs" } as const;
  if (row.status.connected) {
    return (
      <Button
        {...look}
        className="border-red-200 text-xs text-destructive hover:text-destructive"
        onClick={() => void row.disconnect()}
      >
        Disconnect
      </Button>
    );
  }
  if (row.connecting && row.showCancel) {
    return (
      <Button {...look} onClick={row.cancel}>
        Cancel
      </Button>
    );
  }
  if (row.connecting) {
    return (
      <Button {...look} disabled>
        Connecting...
      </Button>
    );
  }
  return (
    <Button {...look} onClick={() => void row.connect()}>
      Connect
    </Button>
  );
}

function AboutCard({ version }: { version: string | null }) {
  async function openWhatsNew() {
    if (version === null) return;
    const store = useReleaseNotesStore.getState();
    await store.fetch(version);
    store.openDialog();
  }

  return (
    <>
      <AboutRow label="Version" value={version ?? "-"} />
      <Separator className="bg-[#efefef]" />
      <AboutRow label="Build" value={BUILD_DATE} />
      <Separator className="bg-[#efefef]" />
      <button
        type="button"
        className="flex w-full cursor-pointer items-center justify-between rounded-b-[9px] px-4 py-3 text-[13px] text-muted-foreground outline-none hover:bg-[#f0f0f0] focus-visible:ring-[3px] focus-visible:ring-ring/50"
        onClick={() => void openWhatsNew()}
      >
        What&apos;s New
        <ChevronRight className="size-4 text-muted-foreground" />
      </button>
    </>
  );
}

function AboutRow({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex items-center justify-between px-4 py-3 text-[13px]">
      <span className="text-muted-foreground">{label}</span>
      <span className="font-medium text-[#1a1a1a]">{value}</span>
    </div>
  );
}
