import { openUrl } from "@/bridge/plugins";

// The service's web application; a build-time setting with the shipped address as its default.
const WEB_APP_URL = (import.meta.env.VITE_QUILLBIRD_WEB_APP_URL as string | undefined) || "https://quillbird.app";

export const webAppLinks = {
  workspaces: `${WEB_APP_URL}/settings/organization/workspaces`,
  pricing: `${WEB_APP_URL}/pricing`,
} as const;

/** Opens the address in the system browser. Nothing is shown when the browser does not open. */
export function openExternalUrl(url: string): void {
  openUrl(url).catch(() => undefined);
}
