import { Outlet } from "react-router";
import { AppLogo } from "@/components/ui/app-logo";
import { Separator } from "@/components/ui/separator";

/** The frame of the signed-in main window: the header above the child route's view. */
export function MainLayout() {
  return (
    <div className="flex h-screen flex-col bg-[#fafafa]">
      <header className="flex items-center gap-3 px-6 py-4">
        <AppLogo size="sm" />
        <span className="text-lg font-bold tracking-tight">Quillbird</span>
      </header>
      <Separator className="bg-[#e5e5e5]" />
      <div className="flex min-h-0 flex-1 flex-col">
        <Outlet />
      </div>
    </div>
  );
}
