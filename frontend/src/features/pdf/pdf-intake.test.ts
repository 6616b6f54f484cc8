import { act, renderHook } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { setTransport } from "@/bridge/transport";
import { installFakeHost, type FakeHost } from "@/test/fake-host";
import { choosePdfFromDrop, usePdfIntake } from "./pdf-intake";
import { DragEvents } from "./use-file-drop-target";

describe("choosePdfFromDrop", () => {
  it.each([
    { name: "letter case is ignored", paths: ["/f/Report.PDF"], chosen: "/f/Report.PDF" },
    { name: "other files are passed over", paths: ["/f/notes.txt", "/f/form.pdf"], chosen: "/f/form.pdf" },
    { name: "the first PDF in drop order wins", paths: ["/f/b.pdf", "/f/a.pdf"], chosen: "/f/b.pdf" },
    { name: "no PDF", paths: ["/f/notes.txt", "/f/pdf"], chosen: null },
    { name: "an empty drop", paths: [], chosen: null },
  ])("$name", ({ paths, chosen }) => {
    expect(choosePdfFromDrop(paths)).toBe(chosen);
  });
});

describe("usePdfIntake", () => {
  let host: FakeHost;
  let toastError: MockInstance<typeof toast.error>;
  beforeEach(() => {
    host = installFakeHost();
    host.answer("set_pdf_path", null);
    toastError = vi.spyOn(toast, "error");
  });
  afterEach(() => {
    setTransport(null);
    vi.restoreAllMocks();
  });

  /** Lets every pending answer and promise chain run. */
  async function settle() {
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
  }

  async function pick(path: string | null) {
    host.answer("plugin:dialog|open", path);
    const intake = renderHook(() => usePdfIntake(null));
    await act(() => intake.result.current.pickFile());
    await settle();
  }

  async function drop(paths: string[]) {
    renderHook(() => usePdfIntake(null));
    await settle();
    act(() => {
      host.emit(DragEvents.drop, { paths });
    });
    await settle();
  }

  it.each([
    { name: "a file that is not a PDF", path: "/f/notes.txt", message: "Only PDF files are supported." },
    { name: "a typed path that does not exist", path: "/f/gone.pdf", message: "The selected file does not exist." },
  ])("shows the refusal of $name picked in the file dialog", async ({ path, message }) => {
    host.fail("set_pdf_path", { kind: "io", message });

    await pick(path);

    expect(host.callsTo("set_pdf_path")).toEqual([{ path, source: "file-picker" }]);
    expect(toastError).toHaveBeenCalledExactlyOnceWith(message);
  });

  it("shows the refusal of a dropped PDF the same way", async () => {
    host.fail("set_pdf_path", { kind: "io", message: "The selected file does not exist." });

    await drop(["/f/gone.pdf"]);

    expect(toastError).toHaveBeenCalledExactlyOnceWith("The selected file does not exist.");
  });

  it("tells a drop without a PDF that only PDFs are taken, without asking the back end", async () => {
    await drop(["/f/notes.txt"]);

    expect(host.callsTo("set_pdf_path")).toEqual([]);
    expect(toastError).toHaveBeenCalledExactlyOnceWith("Only PDF files are supported");
  });

  it.each([
    { name: "a cancelled dialog", path: null },
    { name: "an accepted pick", path: "/f/form.pdf" },
  ])("shows nothing for $name", async ({ path }) => {
    await pick(path);

    expect(toastError).not.toHaveBeenCalled();
  });
});
