import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setTransport } from "@/bridge/transport";
import { useReleaseNotesStore } from "@/stores/release-notes-store";
import { installFakeHost, type FakeHost } from "@/test/fake-host";
import { runWhatsNewCheck } from "./whats-new-check";

const NOTES = { version: "1.9.0", body: "- Faster uploads", publishedAt: null };
const FAILURE = { kind: "api", message: "Could not fetch release notes. Please check your internet connection" };

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  useReleaseNotesStore.setState({ status: "idle", notes: null, dialogOpen: false });
  host.answer("plugin:app|version", "1.9.0");
  host.answer("get_release_notes", NOTES);
});
afterEach(() => {
  setTransport(null);
});

describe("the What's New check", () => {
  it.each([
    {
      name: "not due: asks for neither version nor notes",
      script: (h: FakeHost) => { h.answer("check_whats_new", false); },
      asked: ["check_whats_new"],
      after: { dialogOpen: false, status: "idle", notes: null },
    },
    {
      name: "due: opens with the running version's notes",
      script: (h: FakeHost) => { h.answer("check_whats_new", true); },
      asked: ["check_whats_new", "plugin:app|version", "get_release_notes"],
      after: { dialogOpen: true, status: "loaded", notes: NOTES },
    },
    {
      name: "due but the notes fail: opens with nothing to show",
      script: (h: FakeHost) => {
        h.answer("check_whats_new", true);
        h.fail("get_release_notes", FAILURE);
      },
      asked: ["check_whats_new", "plugin:app|version", "get_release_notes"],
      after: { dialogOpen: true, status: "error", notes: null },
    },
    {
      name: "the question fails: nothing opens",
      script: (h: FakeHost) => {
        h.fail("check_whats_new", { kind: "state", message: "Could not access release notes store. Please restart the app." });
      },
      asked: ["check_whats_new"],
      after: { dialogOpen: false, status: "idle", notes: null },
    },
    {
      name: "the version query fails: nothing opens",
      script: (h: FakeHost) => {
        h.answer("check_whats_new", true);
        h.fail("plugin:app|version", "Command plugin:app|version not allowed by ACL");
      },
      asked: ["check_whats_new", "plugin:app|version"],
      after: { dialogOpen: false, status: "idle", notes: null },
    },
  ])("$name", async ({ script, asked, after }) => {
    script(host);
    await runWhatsNewCheck();
    expect(host.calls.map((call) => call.cmd).filter((cmd) => cmd !== "plugin:log|log")).toEqual(asked);
    expect(useReleaseNotesStore.getState()).toMatchObject(after);
  });

  it("asks for the notes of the version the application runs", async () => {
    host.answer("check_whats_new", true);
    host.answer("plugin:app|version", "2.0.0-beta.1");
    await runWhatsNewCheck();
    expect(host.callsTo("get_release_notes")).toEqual([{ version: "2.0.0-beta.1" }]);
  });
});
