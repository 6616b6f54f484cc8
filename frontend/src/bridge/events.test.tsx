import { act, render } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "@/test/fake-host";
import { BackendEvents, GOOGLE_DRIVE_SERVICE, useBackendEvent, useIntegrationDisconnected } from "./events";
import type { BackendEvent } from "./transport";
import { setTransport } from "./transport";

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
});
afterEach(() => {
  setTransport(null);
});

/** Lets every pending answer and promise chain run. */
async function settle() {
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

function emit(event: string, payload?: unknown) {
  act(() => {
    host.emit(event, payload);
  });
}

const listens = () => host.callsTo("plugin:event|listen").length;
const PDF_CHANGED = BackendEvents.pdfChanged;
const DISCONNECTED = BackendEvents.googleIntegrationDisconnected;

function EventView({ name, onEvent }: { name: string; onEvent: (event: BackendEvent) => void }) {
  useBackendEvent(name, onEvent);
  return null;
}

describe("useBackendEvent", () => {
  it("calls the handler of the latest render with the event record, without subscribing again", async () => {
    const first = vi.fn();
    const latest = vi.fn();
    const view = render(<EventView name={PDF_CHANGED} onEvent={first} />);
    await settle();
    view.rerender(<EventView name={PDF_CHANGED} onEvent={latest} />);
    await settle();

    emit(PDF_CHANGED, { any: "payload" });

    expect(first).not.toHaveBeenCalled();
    expect(latest).toHaveBeenCalledExactlyOnceWith({ event: PDF_CHANGED, id: 1, payload: { any: "payload" } });
    expect(listens()).toBe(1);
  });

  it("ends the subscription when the view goes away", async () => {
    const onEvent = vi.fn();
    const view = render(<EventView name={PDF_CHANGED} onEvent={onEvent} />);
    await settle();
    view.unmount();
    await settle();

    expect(host.listenerCount(PDF_CHANGED)).toBe(0);
    expect(host.callsTo("plugin:event|unlisten")).toEqual([{ event: PDF_CHANGED, eventId: 1 }]);
  });

  it("ends a subscription that was still being set up when the view went away", async () => {
    const onEvent = vi.fn();
    host.holdListens();
    const view = render(<EventView name={PDF_CHANGED} onEvent={onEvent} />);
    view.unmount();
    emit(PDF_CHANGED);
    expect(host.listenerCount(PDF_CHANGED)).toBe(1);

    host.releaseListens();
    await settle();

    expect(host.listenerCount(PDF_CHANGED)).toBe(0);
    expect(onEvent).not.toHaveBeenCalled();
  });

  it("moves the subscription when the event name changes", async () => {
    const onEvent = vi.fn();
    const view = render(<EventView name={PDF_CHANGED} onEvent={onEvent} />);
    await settle();
    view.rerender(<EventView name={BackendEvents.sessionExpired} onEvent={onEvent} />);
    await settle();

    expect(host.listenerCount(PDF_CHANGED)).toBe(0);
    expect(host.listenerCount(BackendEvents.sessionExpired)).toBe(1);
    emit(PDF_CHANGED);
    emit(BackendEvents.sessionExpired);
    expect(onEvent.mock.calls.map(([event]) => (event as BackendEvent).event)).toEqual([BackendEvents.sessionExpired]);
  });

  it("leaves exactly one subscription after the double setup of strict mode", async () => {
    const onEvent = vi.fn();
    host.holdListens();
    render(
      <StrictMode>
        <EventView name={PDF_CHANGED} onEvent={onEvent} />
      </StrictMode>,
    );
    host.releaseListens();
    await settle();

    expect(host.listenerCount(PDF_CHANGED)).toBe(1);
    emit(PDF_CHANGED);
    expect(onEvent).toHaveBeenCalledTimes(1);
  });
});

function DisconnectView({ onDisconnected }: { onDisconnected: (service: string) => void }) {
  useIntegrationDisconnected(onDisconnected);
  return null;
}

describe("useIntegrationDisconnected", () => {
  it("shares one subscription: one event reaches every view in the order they were added", async () => {
    const order: string[] = [];
    const first = render(<DisconnectView onDisconnected={(service) => order.push(`first ${service}`)} />);
    const second = render(<DisconnectView onDisconnected={(service) => order.push(`second ${service}`)} />);
    await settle();

    emit(DISCONNECTED, GOOGLE_DRIVE_SERVICE);

    expect(order).toEqual(["first Google Drive", "second Google Drive"]);
    expect(listens()).toBe(1);

    first.unmount();
    await settle();
    emit(DISCONNECTED, GOOGLE_DRIVE_SERVICE);
    expect(order).toEqual(["first Google Drive", "second Google Drive", "second Google Drive"]);
    expect(host.listenerCount(DISCONNECTED)).toBe(1);
    second.unmount();
  });

  it("ends the subscription when the last view goes away, and the next view starts a new one", async () => {
    const first = render(<DisconnectView onDisconnected={vi.fn()} />);
    const second = render(<DisconnectView onDisconnected={vi.fn()} />);
    await settle();
    first.unmount();
    second.unmount();
    await settle();
    expect(host.listenerCount(DISCONNECTED)).toBe(0);

    const onDisconnected = vi.fn();
    render(<DisconnectView onDisconnected={onDisconnected} />);
    await settle();

    expect(listens()).toBe(2);
    expect(host.listenerCount(DISCONNECTED)).toBe(1);
    emit(DISCONNECTED, GOOGLE_DRIVE_SERVICE);
    expect(onDisconnected).toHaveBeenCalledExactlyOnceWith(GOOGLE_DRIVE_SERVICE);
  });

  it("does not deliver twice when a new view registers while the forgotten subscription is still being set up", async () => {
    host.holdListens();
    render(<DisconnectView onDisconnected={vi.fn()} />).unmount();
    const onDisconnected = vi.fn();
    render(<DisconnectView onDisconnected={onDisconnected} />);

    // Both listen requests reached the host; the first is ended once it is answered.
    emit(DISCONNECTED, GOOGLE_DRIVE_SERVICE);
    host.releaseListens();
    await settle();
    emit(DISCONNECTED, GOOGLE_DRIVE_SERVICE);

    expect(host.listenerCount(DISCONNECTED)).toBe(1);
    expect(onDisconnected).toHaveBeenCalledTimes(2);
  });

  it("gives each view the handler of its latest render", async () => {
    const first = vi.fn();
    const latest = vi.fn();
    const view = render(<DisconnectView onDisconnected={first} />);
    view.rerender(<DisconnectView onDisconnected={latest} />);
    await settle();

    emit(DISCONNECTED, "Google Calendar");

    expect(first).not.toHaveBeenCalled();
    expect(latest).toHaveBeenCalledExactlyOnceWith("Google Calendar");
    view.unmount();
  });
});
