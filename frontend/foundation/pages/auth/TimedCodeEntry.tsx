// The six-digit code with its countdown and Verify button, or the expiry notice once time is up.
import { CodeEntry, isCompleteCode } from "../../auth/CodeEntry";
import { clock } from "./codeState";

export function TimedCodeEntry({
  code,
  onChange,
  onVerify,
  secondsLeft,
  busy,
  disabled = false,
}: {
  code: string;
  onChange: (code: string) => void;
  onVerify: (code?: string) => void;
  secondsLeft: number;
  busy: boolean;
  disabled?: boolean;
}) {
  if (secondsLeft <= 0)
    return (
      <p className="form-notice" role="status">
        Code has expired. Please request a new one.
      </p>
    );
  return (
    <>
      <CodeEntry value={code} onChange={onChange} onComplete={(c) => onVerify(c)} disabled={busy || disabled} autoFocus />
      <p className={secondsLeft < 60 ? "countdown urgent" : "countdown"}>Time remaining: {clock(secondsLeft)}</p>
      <button className="btn btn-primary" type="button" onClick={() => onVerify()} disabled={busy || !isCompleteCode(code)}>
        {busy ? "Verifying..." : "Verify"}
      </button>
    </>
  );
}
