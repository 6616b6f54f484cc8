import { createContext, useContext } from "react";

export interface LayoutActions {
  /** The file dialog for one PDF; completes when the dialog has closed. */
  pickFile: () => Promise<void>;
  /** Completes when the back end has cleared the current PDF; fails when that fails. */
  clearPdf: () => Promise<void>;
  /** True switches the layout's PDF drops off, false on again. */
  suppressPdfDragDrop: (suppressed: boolean) => void;
  /** Completes once the Drive status is known. */
  openGoogleDrive: () => Promise<void>;
}

const OUTSIDE_LAYOUT: LayoutActions = {
  pickFile: () => Promise.resolve(),
  clearPdf: () => Promise.resolve(),
  suppressPdfDragDrop: () => undefined,
  openGoogleDrive: () => Promise.resolve(),
};

export const LayoutContext = createContext<LayoutActions>(OUTSIDE_LAYOUT);

export function useLayout(): LayoutActions {
  return useContext(LayoutContext);
}
