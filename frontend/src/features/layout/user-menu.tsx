import { ExternalLink, LogOut, Settings } from "lucide-react";
import { useState } from "react";
import { useNavigate } from "@/lib/hash-router";
import { callCommand } from "@/bridge/call-command";
import { authCommands } from "@/bridge/commands";
import { Avatar, AvatarFallback } from "@/components/ui/avatar";
import { Button } from "@/components/ui/button";
import { Popover, PopoverContent, PopoverTrigger } from "@/components/ui/popover";
import { Separator } from "@/components/ui/separator";
import { isMac } from "@/lib/platform";
import { openExternalUrl, webAppLinks } from "@/lib/web-app";
import { useSettingsStore } from "@/stores/settings-store";
import { useUserStore } from "@/stores/user-store";

const MENU_ITEM = "w-full justify-start gap-2 [&_svg:not([class*='size-'])]:size-4";

export function openSettingsWindow(): void {
  // Logged by the bridge when it fails; nothing else to show.
  callCommand("open_settings_window").catch(() => undefined);
}

export function UserMenu() {
  const [open, setOpen] = useState(false);
  const navigate = useNavigate();
  const name = useUserStore((state) => state.name);
  const email = useUserStore((state) => state.email);
  const initial = useUserStore((state) => state.initial);

  async function signOut() {
    try {
      await authCommands.logout();
    } catch {
      return;
    }
    // Flushed, so the layout is gone before the stores turn idle: a layout still drawn would load them
    // again, signed out, and leave them failed for the next sign-in.
    await navigate("/auth", { flushSync: true });
    useUserStore.getState().reset();
    useSettingsStore.getState().reset();
  }

  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger
        aria-label="User menu"
        className="cursor-pointer rounded-full outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50"
      >
        <Avatar className="size-8 border border-[#e5e5e5]">
          <AvatarFallback className="bg-[#f5f5f5] text-xs font-semibold text-foreground">{initial}</AvatarFallback>
        </Avatar>
      </PopoverTrigger>
      <PopoverContent align="end" className="w-56 p-3">
        <p className="truncate text-sm font-medium">{name}</p>
        <p className="truncate text-xs text-muted-foreground">{email}</p>
        <Separator className="my-2" />
        <Button
          variant="ghost"
          size="sm"
          className={MENU_ITEM}
          onClick={() => {
            setOpen(false);
            openSettingsWindow();
          }}
        >
          <Settings />
          Settings
          <span className="ml-auto text-xs text-muted-foreground">{isMac ? "⌘," : "Ctrl+,"}</span>
        </Button>
        <Button
          variant="ghost"
          size="sm"
          className={MENU_ITEM}
          onClick={() => {
            openExternalUrl(webAppLinks.workspaces);
          }}
        >
          <ExternalLink />
          Switch workspace
        </Button>
        <Separator className="my-2" />
        <Button
          variant="ghost"
          size="sm"
          className={`${MENU_ITEM} text-destructive hover:text-destructive`}
          onClick={() => void signOut()}
        >
          <LogOut />
          Sign out
        </Button>
      </PopoverContent>
    </Popover>
  );
}
