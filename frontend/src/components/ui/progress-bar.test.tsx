import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { ProgressBar } from "./progress-bar";

describe("ProgressBar", () => {
  it.each([
    { name: "no value", value: undefined, now: "0", text: "0%", shift: "translateX(-100%)" },
    { name: "null", value: null, now: "0", text: "0%", shift: "translateX(-100%)" },
    { name: "0", value: 0, now: "0", text: "0%", shift: "translateX(-100%)" },
    { name: "37", value: 37, now: "37", text: "37%", shift: "translateX(-63%)" },
    { name: "42.6", value: 42.6, now: "42.6", text: "43%", shift: "translateX(-57.4%)" },
    { name: "100", value: 100, now: "100", text: "100%", shift: "translateX(-0%)" },
  ])("$name: reports $text and fills that share of the track", ({ value, now, text, shift }) => {
    const { container } = render(<ProgressBar value={value} />);
    const bar = screen.getByRole("progressbar");
    expect(bar.getAttribute("aria-valuemin")).toBe("0");
    expect(bar.getAttribute("aria-valuemax")).toBe("100");
    expect(bar.getAttribute("aria-valuenow")).toBe(now);
    expect(bar.getAttribute("aria-valuetext")).toBe(text);
    const indicator = container.querySelector<HTMLElement>('[data-slot="progress-indicator"]');
    expect(indicator?.style.transform).toBe(shift);
  });
});
