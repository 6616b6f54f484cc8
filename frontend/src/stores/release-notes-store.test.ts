import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setTransport } from "@/bridge/transport";
import { installFakeHost, type FakeHost } from "@/test/fake-host";
import { useReleaseNotesStore } from "./release-notes-store";

const NOTES = { version: "1.9.0", body: "- Faster uploads", publishedAt: null };

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  useReleaseNotesStore.setState({ status: "idle", notes: null, dialogOpen: false });
  host.answer("get_release_notes", NOTES);
});
afterEach(() => {
  setTransport(null);
});

describe("release-notes-store", () => {
  it("keeps the last notes when a later fetch fails", async () => {
    await useReleaseNotesStore.getState().fetch("1.9.0");
    host.fail("get_release_notes", { kind: "api", message: "Could not fetch release notes. Please check your internet connection" });
    await useReleaseNotesStore.getState().fetch("1.9.0");
    expect(useReleaseNotesStore.getState()).toMatchObject({ status: "error", notes: NOTES });
  });

  it("starts no second fetch while one runs", async () => {
    let finish: (notes: unknown) => void = () => undefined;
    host.answer("get_release_notes", () => new Promise((resolve) => (finish = resolve)));
    const first = useReleaseNotesStore.getState().fetch("1.9.0");
    await useReleaseNotesStore.getState().fetch("1.9.0");
    expect(useReleaseNotesStore.getState().status).toBe("loading");
    finish(NOTES);
    await first;
    expect(host.callsTo("get_release_notes")).toHaveLength(1);
    expect(useReleaseNotesStore.getState().status).toBe("loaded");
  });

  it("closes at once and acknowledges, even when the acknowledgment fails", async () => {
    host.fail("acknowledge_version", { kind: "state", message: "Could not save version acknowledgment. Please try again." });
    useReleaseNotesStore.getState().openDialog();
    useReleaseNotesStore.getState().closeDialog();
    expect(useReleaseNotesStore.getState().dialogOpen).toBe(false);
    await expect.poll(() => host.callsTo("acknowledge_version")).toHaveLength(1);
  });
});
