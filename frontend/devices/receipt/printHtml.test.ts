import { openPrintTarget, printHtml } from "./printHtml";

vi.mock("../../foundation/data", () => ({ supabase: {} }));

type HostWindow = { KelvoraNative?: unknown };

/** A real window of the test document to print into: the content window of a frame. */
function printWindow() {
  const frame = document.createElement("iframe");
  document.body.appendChild(frame);
  const win = frame.contentWindow!;
  const print = vi.spyOn(win, "print").mockImplementation(() => undefined);
  const focus = vi.spyOn(win, "focus").mockImplementation(() => undefined);
  const close = vi.spyOn(win, "close").mockImplementation(() => undefined);
  return { win, print, focus, close };
}

const HTML = "<!DOCTYPE html><html><head></head><body><p>Table 4</p></body></html>";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete (window as HostWindow).KelvoraNative;
  document.body.innerHTML = "";
});

describe("printHtml in a browser", () => {
  it("opens a window with the features, writes the document and prints it once", () => {
    const target = printWindow();
    const open = vi.spyOn(window, "open").mockReturnValue(target.win);

    expect(printHtml(HTML, { title: "Labels", features: "width=800,height=600" })).toEqual({ printed: true });
    expect(open).toHaveBeenCalledWith("", "_blank", "width=800,height=600");
    expect(target.win.document.body.textContent).toBe("Table 4");
    expect(target.win.document.title).toBe("Labels");

    target.win.dispatchEvent(new Event("load"));
    vi.advanceTimersByTime(300);
    expect(target.print).toHaveBeenCalledTimes(1);
    expect(target.focus).toHaveBeenCalled();
    expect(target.close).not.toHaveBeenCalled();
  });

  it("prints into a window opened ahead of time, after 300 ms without a load event, and keeps its title", () => {
    const target = printWindow();
    const open = vi.spyOn(window, "open");
    printHtml("<html><head><title>Own</title></head><body>x</body></html>", { title: "Other", target: target.win });
    expect(open).not.toHaveBeenCalled();
    expect(target.win.document.title).toBe("Own");
    vi.advanceTimersByTime(299);
    expect(target.print).toHaveBeenCalledTimes(0);
    vi.advanceTimersByTime(1);
    expect(target.print).toHaveBeenCalledTimes(1);
  });

  it("closes the window after printing when asked", () => {
    const target = printWindow();
    printHtml(HTML, { target: target.win, closeAfterPrint: true });
    vi.advanceTimersByTime(300);
    expect(target.close).not.toHaveBeenCalled();
    target.win.dispatchEvent(new Event("afterprint"));
    expect(target.close).toHaveBeenCalledTimes(1);
  });

  it("reports a blocked window once through onBlocked", () => {
    vi.spyOn(window, "open").mockReturnValue(null);
    const onBlocked = vi.fn();
    expect(printHtml(HTML, { onBlocked })).toEqual({ printed: false, reason: "popup_blocked" });
    expect(onBlocked).toHaveBeenCalledTimes(1);
  });

  it("opens the print target ahead of time, or gives null when blocked", () => {
    const target = printWindow();
    vi.spyOn(window, "open").mockReturnValueOnce(target.win).mockReturnValueOnce(null);
    expect(openPrintTarget({ features: "width=400" })).toBe(target.win);
    expect(openPrintTarget()).toBeNull();
  });
});

describe("printHtml in the mobile app shell", () => {
  beforeEach(() => {
    (window as HostWindow).KelvoraNative = { isNativePlatform: () => true };
  });

  it("prints through a hidden A4 frame, even with a target, and removes the frame", () => {
    const target = printWindow();
    const open = vi.spyOn(window, "open");
    const framePrint = vi.fn();
    const appended = vi.spyOn(document.body, "appendChild");

    expect(printHtml(HTML, { title: "Sheet", target: target.win })).toEqual({ printed: true });
    expect(open).not.toHaveBeenCalled();
    const frame = appended.mock.results.at(-1)!.value as HTMLIFrameElement;
    expect(frame.tagName).toBe("IFRAME");
    expect(frame.getAttribute("aria-hidden")).toBe("true");
    expect(frame.style.width).toBe("794px");
    expect(frame.style.height).toBe("1123px");
    expect(frame.contentDocument!.title).toBe("Sheet");
    expect(frame.contentDocument!.body.textContent).toBe("Table 4");
    frame.contentWindow!.print = framePrint;
    frame.contentWindow!.focus = vi.fn();

    vi.advanceTimersByTime(399);
    expect(framePrint).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(framePrint).toHaveBeenCalledTimes(1);
    expect(target.print).not.toHaveBeenCalled();
    vi.advanceTimersByTime(3_000);
    expect(frame.isConnected).toBe(false);
  });

  it("hands out a stand-in target instead of a window", () => {
    const open = vi.spyOn(window, "open");
    expect(openPrintTarget()).toMatchObject({ iframeTarget: true, closed: false });
    expect(open).not.toHaveBeenCalled();
  });
});
