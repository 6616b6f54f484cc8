import { lazy, type ReactNode } from "react";
import { listenForSessionExpiry } from "@/features/auth/session-expiry";
import { MainApp } from "./main-app";
import { createMainRouter } from "./main-router";

export const SETTINGS_WINDOW = "settings";

// Only the settings window draws it: the main window never loads its script.
const SettingsView = lazy(async () => ({ default: (await import("@/features/settings/settings-view")).SettingsView }));

/**
 * What the page draws in the window with this label; called once per page load. The main
 * application's subscription and router are made here, outside any drawing, so that drawing the
 * root again starts neither a second time.
 */
export function startWindow(label: string): ReactNode {
  if (label === SETTINGS_WINDOW) return <SettingsView />;
  // The listen request goes out before the router's sign-in check, and the host takes requests in order and
  // registers a listener on receipt: an expiry the check reports reaches it without waiting for the answer.
  void listenForSessionExpiry();
  const router = createMainRouter();
  return <MainApp router={router} />;
}
