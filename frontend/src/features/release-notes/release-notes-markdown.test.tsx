import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { ReleaseNotesMarkdown } from "./release-notes-markdown";

function renderNotes(body: string) {
  return render(<ReleaseNotesMarkdown body={body} />).container;
}

describe("release notes Markdown", () => {
  it("renders a GFM table", () => {
    const notes = renderNotes("| Area | Change |\n| --- | --- |\n| Upload | ~~slow~~ faster |\n");
    expect([...notes.querySelectorAll("th")].map((cell) => cell.textContent)).toEqual(["Area", "Change"]);
    expect([...notes.querySelectorAll("tbody td")].map((cell) => cell.textContent)).toEqual(["Upload", "slow faster"]);
    expect(notes.querySelector("td del")?.textContent).toBe("slow");
  });

  it("renders a task list with its ticks", () => {
    const notes = renderNotes("- [x] Fixed the upload\n- [ ] Dark mode\n");
    const boxes = [...notes.querySelectorAll<HTMLInputElement>("li input[type=checkbox]")];
    expect(boxes.map((box) => box.checked)).toEqual([true, false]);
    expect([...notes.querySelectorAll("li")].map((item) => item.textContent.trim())).toEqual([
      "Fixed the upload",
      "Dark mode",
    ]);
  });

  it.each([
    { name: "an inline tag", body: "Now <b>x</b> works", text: "Now <b>x</b> works", tag: "b" },
    { name: "a script block", body: '<script>alert("hi")</script>', text: '<script>alert("hi")</script>', tag: "script" },
    { name: "an image tag", body: '<img src="x" onerror="alert(1)">', text: '<img src="x" onerror="alert(1)">', tag: "img" },
  ])("shows $name as its literal text", ({ body, text, tag }) => {
    const notes = renderNotes(body);
    expect(notes.textContent).toBe(text);
    expect(notes.querySelector(`[data-slot=prose] ${tag}`)).toBeNull();
  });

  it.each([
    { url: "https://example.com/notes", kept: true },
    { url: "HTTP://example.com/", kept: true },
    { url: "mailto:help@example.com", kept: true },
    { url: "xmpp:room@example.com", kept: true },
    { url: "irc://irc.example.com/chan", kept: true },
    { url: "ircs://irc.example.com/chan", kept: true },
    { url: "docs/setup.md", kept: true },
    { url: "javascript:alert(1)", kept: false },
    { url: "JavaScript:alert(1)", kept: false },
    { url: "data:text/html,hi", kept: false },
    { url: "file:///etc/passwd", kept: false },
    { url: "tel:+15550100", kept: false },
  ])("link and image address $url kept: $kept", ({ url, kept }) => {
    const notes = renderNotes(`[the link](${url}) and ![the picture](${url})`);
    const link = screen.getByText("the link");
    const picture = notes.querySelector("img");
    if (kept) {
      expect(link.getAttribute("href")).toBe(url);
      expect(picture?.getAttribute("src")).toBe(url);
    } else {
      // No empty href either: it would point at the page itself.
      expect(link.hasAttribute("href")).toBe(false);
      expect(picture?.hasAttribute("src")).toBe(false);
    }
  });

  it("follows a footnote inside the notes without touching the window's route", () => {
    window.location.hash = "#/fill";
    const scrolled = vi.fn();
    Element.prototype.scrollIntoView = scrolled;
    const notes = renderNotes("Faster uploads[^1].\n\n[^1]: On fast networks.\n");

    const reference = notes.querySelector<HTMLAnchorElement>("sup a");
    expect(reference).not.toBeNull();
    fireEvent.click(reference as HTMLAnchorElement);

    expect(window.location.hash).toBe("#/fill");
    expect(scrolled).toHaveBeenCalledTimes(1);
    expect(scrolled.mock.contexts[0]).toBe(notes.querySelector(`[id="${reference?.hash.slice(1) ?? ""}"]`));
  });
});
