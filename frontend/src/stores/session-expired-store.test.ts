import { beforeEach, describe, expect, it } from "vitest";
import { useSessionExpiredStore } from "./session-expired-store";

beforeEach(() => {
  useSessionExpiredStore.setState({ visible: false });
});

describe("session-expired-store", () => {
  it.each([
    { name: "starts hidden", actions: [], visible: false },
    { name: "an expiry shows the banner", actions: ["show"], visible: true },
    { name: "a second expiry keeps it shown", actions: ["show", "show"], visible: true },
    { name: "dismiss hides it", actions: ["show", "dismiss"], visible: false },
    { name: "the next expiry after a dismiss shows it again", actions: ["show", "dismiss", "show"], visible: true },
  ] as const)("$name", ({ actions, visible }) => {
    for (const action of actions) useSessionExpiredStore.getState()[action]();
    expect(useSessionExpiredStore.getState().visible).toBe(visible);
  });
});
