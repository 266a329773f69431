// The strength bar and the rule checklist shown under a new-password field.
import { Check, X } from "lucide-react";
import { checkPassword, passwordStrength, PASSWORD_RULES } from "./passwordRules";

export function PasswordStrengthMeter({ password, email }: { password: string; email?: string | null }) {
  if (!password) return null;
  const strength = passwordStrength(password, email);
  const { met } = checkPassword(password, email);
  return (
    <div className="pw-meter" aria-live="polite">
      <div className="pw-meter-bar" data-tone={strength.tone ?? undefined}>
        {[0, 1, 2, 3].map((i) => (
          <span key={i} className={i < strength.score ? "on" : ""} />
        ))}
      </div>
      <span className={`pw-meter-label tone-${strength.tone}`}>{strength.label}</span>
      <ul className="pw-rules">
        {PASSWORD_RULES.map((rule, i) => (
          <li key={rule.label} className={met[i] ? "met" : ""}>
            {met[i] ? <Check size={14} aria-hidden /> : <X size={14} aria-hidden />} {rule.label}
          </li>
        ))}
      </ul>
    </div>
  );
}
