// Six single-digit boxes for a one-time code: digits only, paste fills from the first box,
// Backspace clears and steps back, the arrow keys move, Enter submits a complete code.
import { useRef, type ClipboardEvent, type KeyboardEvent } from "react";
import "./auth.css";

export interface CodeEntryProps {
  value: string;
  onChange: (code: string) => void;
  /** Enter on a complete code. */
  onComplete?: (code: string) => void;
  length?: number;
  disabled?: boolean;
  autoFocus?: boolean;
  label?: string;
}

export const isCompleteCode = (code: string, length = 6): boolean => new RegExp(`^\\d{${length}}$`).test(code);

export function CodeEntry({ value, onChange, onComplete, length = 6, disabled, autoFocus, label = "Verification code" }: CodeEntryProps) {
  const boxes = useRef<Array<HTMLInputElement | null>>([]);
  const cells = Array.from({ length }, (_, i) => (/\d/.test(value[i] ?? "") ? value[i] : ""));

  const emit = (next: string[]) => onChange(next.map((c) => c || " ").join("").trimEnd());
  const focus = (i: number) => boxes.current[Math.max(0, Math.min(length - 1, i))]?.focus();

  const fillFromStart = (digits: string) => {
    const next = Array.from({ length }, (_, i) => digits[i] ?? "");
    emit(next);
    focus(Math.min(digits.length, length - 1));
  };

  const onInput = (i: number, raw: string) => {
    const digits = raw.replace(/\D/g, "");
    if (!digits) return;
    if (digits.length > 1 && digits.length >= length) return fillFromStart(digits.slice(0, length));
    const next = [...cells];
    next[i] = digits[digits.length - 1];
    emit(next);
    focus(i + 1);
  };

  const onKeyDown = (i: number, e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Backspace") {
      e.preventDefault();
      const next = [...cells];
      if (next[i]) next[i] = "";
      else if (i > 0) next[i - 1] = "";
      emit(next);
      focus(i - 1);
    } else if (e.key === "ArrowLeft") {
      e.preventDefault();
      focus(i - 1);
    } else if (e.key === "ArrowRight") {
      e.preventDefault();
      focus(i + 1);
    } else if (e.key === "Enter") {
      e.preventDefault();
      const code = cells.join("");
      if (isCompleteCode(code, length)) onComplete?.(code);
    }
  };

  const onPaste = (e: ClipboardEvent<HTMLInputElement>) => {
    e.preventDefault();
    const digits = e.clipboardData.getData("text").replace(/\D/g, "").slice(0, length);
    if (digits) fillFromStart(digits);
  };

  return (
    <div className="code-entry" role="group" aria-label={label}>
      {cells.map((cell, i) => (
        <input
          key={i}
          ref={(el) => (boxes.current[i] = el)}
          value={cell}
          inputMode="numeric"
          autoComplete={i === 0 ? "one-time-code" : "off"}
          maxLength={i === 0 ? length : 1}
          aria-label={`Digit ${i + 1}`}
          disabled={disabled}
          autoFocus={autoFocus && i === 0}
          onChange={(e) => onInput(i, e.target.value)}
          onKeyDown={(e) => onKeyDown(i, e)}
          onPaste={onPaste}
          onFocus={(e) => e.target.select()}
        />
      ))}
    </div>
  );
}
