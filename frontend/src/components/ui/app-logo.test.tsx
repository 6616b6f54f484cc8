import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { AppLogo } from "./app-logo";

describe("AppLogo", () => {
  it.each([
    { size: "sm", pixels: "32", sizeClass: "size-8" },
    { size: "lg", pixels: "64", sizeClass: "size-16" },
  ] as const)("draws the app icon at $pixels px for size $size", ({ size, pixels, sizeClass }) => {
    render(<AppLogo size={size} />);
    const logo = screen.getByRole("img", { name: "Quillbird" });
    expect(logo.getAttribute("src")).toBe("/app-icon.png");
    expect(logo.getAttribute("width")).toBe(pixels);
    expect(logo.getAttribute("height")).toBe(pixels);
    expect(logo.classList).toContain(sizeClass);
  });

  it("lets the caller's classes win over its own for the same property", () => {
    render(<AppLogo size="sm" className="size-6 rounded-none" />);
    const classes = [...screen.getByRole("img", { name: "Quillbird" }).classList];
    expect(classes).toEqual(expect.arrayContaining(["size-6", "rounded-none"]));
    expect(classes).not.toContain("size-8");
    expect(classes).not.toContain("rounded-[14px]");
  });
});
