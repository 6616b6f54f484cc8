import type { BackendEvent, BridgeChannel, Transport } from "./transport";

/** The object the host's bridge script defines on the page as `window.__QUILLBIRD_IPC__`. */
export interface QuillbirdIpc {
  invoke(cmd: string, args: object): Promise<unknown>;
  Channel: new () => IpcChannel;
  readonly windowLabel: string;
}

export interface IpcChannel {
  readonly id: number;
  onmessage: ((message: unknown) => void) | null;
  toJSON(): unknown;
}

declare global {
  interface Window {
    __QUILLBIRD_IPC__?: QuillbirdIpc;
  }
}

const MISSING_HOST = "The Quillbird host bridge is not available in this page.";

function pageIpc(): QuillbirdIpc | undefined {
  return window.__QUILLBIRD_IPC__;
}

/** The transport over the host's bridge object; `lookup` is read on every use, so a late injection still counts. */
export function createIpcTransport(lookup: () => QuillbirdIpc | undefined = pageIpc): Transport {
  function ipc(): QuillbirdIpc {
    const found = lookup();
    if (!found) throw new Error(MISSING_HOST);
    return found;
  }

  function invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    const found = lookup();
    // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- host failures are texts too; callers expect the same shape
    if (!found) return Promise.reject(MISSING_HOST);
    return found.invoke(cmd, args);
  }

  function createChannel<T>(onMessage: (message: T) => void): BridgeChannel<T> {
    const channel = new (ipc().Channel)();
    channel.onmessage = onMessage as (message: unknown) => void;
    return channel;
  }

  async function listen<T>(event: string, handler: (event: BackendEvent<T>) => void): Promise<() => void> {
    let live = true;
    const channel = createChannel<BackendEvent<T>>((message) => {
      // The host may still send events while the unlisten request is on its way.
      if (live) handler(message);
    });
    const eventId = await invoke("plugin:event|listen", { event, handler: channel });
    return () => {
      if (!live) return;
      live = false;
      channel.onmessage = null;
      invoke("plugin:event|unlisten", { event, eventId }).catch(() => undefined);
    };
  }

  return { invoke, listen, createChannel, windowLabel: () => ipc().windowLabel };
}
