import { useId, type ComponentProps } from "react";

// The mark is drawn on a 87.3 by 78 grid and scaled up to fill the 112 by 100 box.
const GRID_SCALE = 100 / 78;

/** The three-coloured Drive triangle, drawn inline so that the build ships no image file for it. */
export function GoogleDriveLogo(props: ComponentProps<"svg">) {
  const clip = useId();
  return (
    <svg viewBox="0 0 112 100" fill="none" aria-hidden="true" {...props}>
      <defs>
        <clipPath id={clip}>
          <rect width="111.923" height="100" />
        </clipPath>
      </defs>
      <g clipPath={`url(#${clip})`}>
        <g transform={`scale(${String(GRID_SCALE)})`}>
          <path d="m6.6 66.85 3.85 6.65c.8 1.4 1.95 2.5 3.3 3.3l13.75-23.8h-27.5c0 1.55.4 3.1 1.2 4.5z" fill="#0066DA" />
          <path d="m43.65 25-13.75-23.8c-1.35.8-2.5 1.9-3.3 3.3l-25.4 44a9.06 9.06 0 0 0 -1.2 4.5h27.5z" fill="#00AC47" />
          <path d="m73.55 76.8c1.35-.8 2.5-1.9 3.3-3.3l1.6-2.75 7.65-13.25c.8-1.4 1.2-2.95 1.2-4.5h-27.5l5.85 11.5z" fill="#EA4335" />
          <path d="m43.65 25 13.75-23.8c-1.35-.8-2.9-1.2-4.5-1.2h-18.5c-1.6 0-3.15.45-4.5 1.2z" fill="#00832D" />
          <path d="m59.8 53h-32.3l-13.75 23.8c1.35.8 2.9 1.2 4.5 1.2h50.8c1.6 0 3.15-.45 4.5-1.2z" fill="#2684FC" />
          <path d="m73.4 26.5-12.7-22c-.8-1.4-1.95-2.5-3.3-3.3l-13.75 23.8 16.15 28h27.45c0-1.55-.4-3.1-1.2-4.5z" fill="#FFBA00" />
        </g>
      </g>
    </svg>
  );
}
