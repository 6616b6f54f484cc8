import { AppLogo } from "@/components/ui/app-logo";

export function App() {
  return (
    <main className="flex min-h-screen flex-col items-center justify-center gap-4 bg-[#fafafa]">
      <AppLogo size="lg" />
      <h1 className="text-2xl font-bold tracking-tight">Quillbird</h1>
    </main>
  );
}
