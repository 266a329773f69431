// Build-time settings of the QZ Tray print agent. Fixed when the front end is built; all empty
// by default, so the agent applies its own rules to unsigned requests.
const env = import.meta.env as Record<string, unknown>;

function text(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

export const agentSettings = {
  /** Answers the agent's certificate request (GET, body text = certificate). */
  certUrl: text(env.VITE_QZ_CERT_URL),
  /** Signs the agent's requests (POST text/plain, body text = signature). */
  signUrl: text(env.VITE_QZ_SIGN_URL),
} as const;
