import type { ReactNode } from "react";
import { listenForSessionExpiry } from "@/features/auth/session-expiry";
import { SettingsView } from "@/features/settings/settings-view";
import { MainApp } from "./main-app";
import { createMainRouter } from "./main-router";

export const SETTINGS_WINDOW = "settings";

/**
 * What the page draws in the window with this label; called once per page load. The main
 * application's subscription and router are made here, outside any drawing, so that drawing the
 * root again starts neither a second time.
 */
export function startWindow(label: string): ReactNode {
  if (label === SETTINGS_WINDOW) return <SettingsView />;
  const router = createMainRouter(listenForSessionExpiry());
  return <MainApp router={router} />;
}
