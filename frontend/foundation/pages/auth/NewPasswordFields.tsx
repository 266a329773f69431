// The new-password pair every password form asks for: the password with its strength meter,
// then its confirmation.
import { PasswordStrengthMeter } from "./PasswordStrengthMeter";

export function NewPasswordFields({
  password,
  confirm,
  onPassword,
  onConfirm,
  email,
  confirmLabel = "Confirm new password",
}: {
  password: string;
  confirm: string;
  onPassword: (value: string) => void;
  onConfirm: (value: string) => void;
  email?: string | null;
  confirmLabel?: string;
}) {
  return (
    <>
      <label>
        New password
        <input type="password" autoComplete="new-password" value={password} onChange={(e) => onPassword(e.target.value)} />
      </label>
      <PasswordStrengthMeter password={password} email={email} />
      <label>
        {confirmLabel}
        <input type="password" autoComplete="new-password" value={confirm} onChange={(e) => onConfirm(e.target.value)} />
      </label>
    </>
  );
}
