// "/oauth/callback": completes the spreadsheet integration's authorisation.
import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import { useAuthState } from "../../auth";
import { fnBase } from "../../data/client";
import { settings } from "../../config";
import { publicWebUrl } from "../../app/host";
import { AuthCard } from "./AuthLayout";

export const OAUTH_STATE_KEY = "oauth_state";
const AUTHORIZE_URL = "https://accounts.google.com/o/oauth2/v2/auth";
const SHEETS_SCOPE = "https://www.googleapis.com/auth/spreadsheets https://www.googleapis.com/auth/drive.file";

export const oauthRedirectUri = (): string => `${publicWebUrl()}/oauth/callback`;

/** The address that starts the authorisation; stores the CSRF value the callback checks. */
export function integrationAuthorisationUrl(): string {
  if (!settings.oauthClientId) throw new Error("The integration OAuth client id is not configured.");
  const csrf = crypto.randomUUID();
  sessionStorage.setItem(OAUTH_STATE_KEY, csrf);
  const state = btoa(JSON.stringify({ csrf }));
  const q = new URLSearchParams({
    client_id: settings.oauthClientId,
    redirect_uri: oauthRedirectUri(),
    response_type: "code",
    scope: SHEETS_SCOPE,
    access_type: "offline",
    prompt: "consent",
    state,
  });
  return `${AUTHORIZE_URL}?${q}`;
}

/** Checks the callback's parameters; resolves the code or throws the message to show. */
export function checkCallback(search: string): string {
  const params = new URLSearchParams(search);
  const error = params.get("error");
  if (error) throw new Error(`Google OAuth denied: ${error}`);
  const code = params.get("code");
  if (!code) throw new Error("No authorization code received from Google.");
  const state = params.get("state");
  if (!state) throw new Error("Missing state parameter — possible CSRF attack.");
  let csrf: unknown;
  try {
    csrf = (JSON.parse(atob(state)) as { csrf?: unknown }).csrf;
  } catch {
    throw new Error("Invalid state parameter.");
  }
  const stored = sessionStorage.getItem(OAUTH_STATE_KEY);
  if (typeof csrf !== "string" || !stored || csrf !== stored) throw new Error("State mismatch — possible CSRF attack. Please try connecting again.");
  sessionStorage.removeItem(OAUTH_STATE_KEY);
  return code;
}

type Outcome = { ok: true } | { ok: false; message: string };

export default function OAuthCallbackPage() {
  const { session, business, loginLoading, backgroundLoading } = useAuthState();
  const navigate = useNavigate();
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const started = useRef(false);

  useEffect(() => {
    if (started.current || loginLoading || (session && !business && backgroundLoading)) return;
    started.current = true;
    (async () => {
      try {
        const code = checkCallback(window.location.search);
        if (!session) throw new Error("Not authenticated.");
        if (!business) throw new Error("Business not found.");
        const res = await fetch(`${fnBase()}/exchange-google-token`, {
          method: "POST",
          headers: {
            "Content-Type": "application/json",
            apikey: settings.backendAnonKey,
            Authorization: `Bearer ${session.access_token}`,
          },
          body: JSON.stringify({ code, business_id: business.id, redirect_uri: oauthRedirectUri() }),
        });
        const body = (await res.json().catch(() => null)) as { success?: boolean; error?: string } | null;
        if (!res.ok || !body?.success) throw new Error(body?.error || "Token exchange failed.");
        setOutcome({ ok: true });
      } catch (e) {
        setOutcome({ ok: false, message: e instanceof Error ? e.message : "Token exchange failed." });
      }
    })();
  }, [session, business, loginLoading, backgroundLoading]);

  useEffect(() => {
    if (!outcome) return;
    const t = setTimeout(() => navigate("/integrations", { replace: true }), outcome.ok ? 1800 : 3500);
    return () => clearTimeout(t);
  }, [outcome, navigate]);

  if (!outcome) return <AuthCard title="Connecting Google Sheets…">{<div className="spinner" role="status" aria-label="Loading" />}</AuthCard>;
  if (outcome.ok)
    return (
      <AuthCard title="Connected!">
        <p className="form-success">Google Sheets connected successfully.</p>
      </AuthCard>
    );
  return (
    <AuthCard title="Connection Failed">
      <p className="form-error" role="alert">
        {outcome.message}
      </p>
    </AuthCard>
  );
}
