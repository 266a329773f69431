// Build-time settings. Vite fixes them when the front end is built; nothing is read at run time.
// The run and test scripts take the back-end URL and public key from the local server's data
// directory; a deployment sets them in the environment.
const env = import.meta.env;

function text(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

export const settings = {
  backendUrl: text(env.VITE_BACKEND_URL) || "http://127.0.0.1:54321",
  backendAnonKey: text(env.VITE_BACKEND_ANON_KEY),
  errorReportingUrl: text(env.VITE_ERROR_REPORTING_URL),
  publicWebUrl: text(env.VITE_PUBLIC_WEB_URL),
  publicSiteUrl: text(env.VITE_PUBLIC_SITE_URL) || "https://kelvora.example",
  statusPageUrl: text(env.VITE_STATUS_PAGE_URL) || "https://status.kelvora.example",
  ipEchoUrl: text(env.VITE_IP_ECHO_URL),
  captchaSiteKey: text(env.VITE_CAPTCHA_SITE_KEY),
  oauthClientId: text(env.VITE_OAUTH_CLIENT_ID),
  pushPublicKey: text(env.VITE_PUSH_PUBLIC_KEY),
} as const;

export const APP_VERSION = "2.5.3";
