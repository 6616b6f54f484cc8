import { useEffect, useEffectEvent, useState } from "react";
import { getTransport } from "@/bridge/transport";

/** The web view's drag-and-drop events, as the host forwards them. */
export const DragEvents = {
  enter: "quillbird://drag-enter",
  over: "quillbird://drag-over",
  drop: "quillbird://drag-drop",
  leave: "quillbird://drag-leave",
} as const;

export interface DragPayload {
  paths?: string[];
  position?: { x: number; y: number };
}

interface FileDropTargetOptions {
  enabled?: boolean;
  /** Gets the dropped paths of each drop. */
  onDrop: (paths: string[]) => void | Promise<void>;
}

/** Follows files dragged over the window while enabled; true while they are over it. */
export function useFileDropTarget({ enabled = true, onDrop }: FileDropTargetOptions): boolean {
  const [isDragging, setDragging] = useState(false);
  const dropped = useEffectEvent((paths: string[]) => {
    setDragging(false);
    void Promise.resolve(onDrop(paths)).catch(() => undefined);
  });

  useEffect(() => {
    if (!enabled) return;
    let live = true;
    const transport = getTransport();
    const handlers: [string, (payload: DragPayload | null) => void][] = [
      [DragEvents.enter, () => { setDragging(true); }],
      [DragEvents.over, () => { setDragging(true); }],
      [DragEvents.leave, () => { setDragging(false); }],
      [DragEvents.drop, (payload) => { dropped(payload?.paths ?? []); }],
    ];
    const stops = handlers.map(([name, handle]) =>
      transport
        .listen<DragPayload | null>(name, (event) => {
          if (live) handle(event.payload);
        })
        .catch((error: unknown) => {
          console.error(`Could not subscribe to "${name}":`, error);
          return null;
        }),
    );
    return () => {
      live = false;
      setDragging(false);
      for (const stop of stops) void stop.then((end) => end?.());
    };
  }, [enabled]);

  return isDragging;
}
