import { act, fireEvent, render, screen } from "@testing-library/react";
import { dismissToast, getToasts, toast } from "./toast";
import { Toaster } from "./Toaster";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  act(() => dismissToast());
  vi.useRealTimers();
});

describe("toast", () => {
  it("keeps one toast: a new one replaces the one showing, and the old handle no longer touches it", () => {
    const first = toast({ title: "Saved" });
    const second = toast({ title: "Failed", variant: "destructive" });
    expect(getToasts().map((t) => t.title)).toEqual(["Failed"]);
    first.dismiss();
    first.update({ title: "stale" });
    expect(getToasts().map((t) => t.title)).toEqual(["Failed"]);
    second.update({ description: "Try again" });
    expect(getToasts()[0]).toMatchObject({ id: second.id, title: "Failed", description: "Try again", variant: "destructive" });
  });

  it.each([
    ["default", undefined, 5000],
    ["custom", 1200, 1200],
  ])("dismisses itself after the %s duration", (_name, duration, after) => {
    toast({ title: "Hi", duration });
    vi.advanceTimersByTime(after - 1);
    expect(getToasts()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(getToasts()).toHaveLength(0);
  });

  it("a replacement restarts the timer, and Infinity keeps it until dismissed", () => {
    toast({ title: "One" });
    vi.advanceTimersByTime(4000);
    const kept = toast({ title: "Two", duration: Infinity });
    vi.advanceTimersByTime(60_000);
    expect(getToasts().map((t) => t.title)).toEqual(["Two"]);
    kept.dismiss();
    expect(getToasts()).toHaveLength(0);
  });
});

describe("Toaster", () => {
  it("renders the current toast with its variant and closes it", () => {
    render(<Toaster />);
    act(() => {
      toast({ title: "Couldn't load latest data", description: "offline", variant: "destructive", action: <button>Retry</button> });
    });
    const node = screen.getByRole("status");
    expect(node).toHaveClass("klv-toast--destructive");
    expect(node).toHaveTextContent("Couldn't load latest data");
    expect(node).toHaveTextContent("offline");
    expect(screen.getByText("Retry")).toBeInTheDocument();
    fireEvent.click(screen.getByLabelText("Close"));
    expect(screen.queryByRole("status")).toBeNull();
  });
});
