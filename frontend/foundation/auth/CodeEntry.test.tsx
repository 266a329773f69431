import { useState } from "react";
import { fireEvent, render, screen } from "@testing-library/react";
import { CodeEntry } from "./CodeEntry";

function Harness({ onComplete }: { onComplete: (code: string) => void }) {
  const [code, setCode] = useState("");
  return (
    <>
      <CodeEntry value={code} onChange={setCode} onComplete={onComplete} />
      <output data-testid="code">{code}</output>
    </>
  );
}

const boxes = () => screen.getAllByRole("textbox") as HTMLInputElement[];
const code = () => screen.getByTestId("code").textContent;

describe("code entry", () => {
  it("takes digits only, moves on as it fills, and pastes from the first box", () => {
    render(<Harness onComplete={() => undefined} />);
    fireEvent.change(boxes()[0], { target: { value: "a" } });
    expect(code()).toBe("");
    fireEvent.change(boxes()[0], { target: { value: "4" } });
    expect(document.activeElement).toBe(boxes()[1]);
    fireEvent.paste(boxes()[3], { clipboardData: { getData: () => "12-34 56 78" } });
    expect(code()).toBe("123456");
    expect(boxes().map((b) => b.value)).toEqual(["1", "2", "3", "4", "5", "6"]);
  });

  it("Backspace clears and steps back; the arrows move", () => {
    render(<Harness onComplete={() => undefined} />);
    fireEvent.paste(boxes()[0], { clipboardData: { getData: () => "123" } });
    boxes()[3].focus();
    fireEvent.keyDown(boxes()[3], { key: "Backspace" });
    expect(code()).toBe("12");
    expect(document.activeElement).toBe(boxes()[2]);
    fireEvent.keyDown(boxes()[2], { key: "ArrowLeft" });
    expect(document.activeElement).toBe(boxes()[1]);
    fireEvent.keyDown(boxes()[1], { key: "ArrowRight" });
    expect(document.activeElement).toBe(boxes()[2]);
  });

  it("Enter submits only a complete code", () => {
    const onComplete = vi.fn();
    render(<Harness onComplete={onComplete} />);
    fireEvent.paste(boxes()[0], { clipboardData: { getData: () => "12345" } });
    fireEvent.keyDown(boxes()[4], { key: "Enter" });
    expect(onComplete).not.toHaveBeenCalled();
    fireEvent.change(boxes()[5], { target: { value: "6" } });
    fireEvent.keyDown(boxes()[5], { key: "Enter" });
    expect(onComplete).toHaveBeenCalledWith("123456");
  });
});
