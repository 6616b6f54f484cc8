import type { ReactNode } from "react";

interface StatusPanelProps {
  icon: ReactNode;
  title: string;
  subtitle?: string;
  children?: ReactNode;
}

/** The centred block of a result or recovery view: it takes the remaining height and centres its items. */
export function StatusPanel({ icon, title, subtitle, children }: StatusPanelProps) {
  return (
    <div className="flex flex-1 flex-col items-center justify-center gap-4 text-center">
      {icon}
      <div>
        <h2 className="text-xl font-bold tracking-tight">{title}</h2>
        {subtitle !== undefined && <p className="mt-1.5 text-[13px] text-muted-foreground">{subtitle}</p>}
      </div>
      {children}
    </div>
  );
}
