/** The whole page of the settings window; its sections arrive with the settings flow. */
export function SettingsView() {
  return <main className="min-h-screen" />;
}
