// The cookie-consent bar: asked once per device, announced to listeners at every start-up, and
// recorded in the audit trail.
import { useEffect, useState } from "react";
import { useLocation } from "react-router-dom";
import { X } from "lucide-react";
import { settings } from "../config";
import { logAudit } from "../data/audit";
import { isPublicPath } from "./host";
import "./app.css";

export const CONSENT_KEY = "klv_cookie_consent";
export const CONSENT_EVENT = "klv:consent-change";

export type CookieConsent = "essential" | "all";

function readConsent(): CookieConsent | null {
  try {
    const value = window.localStorage.getItem(CONSENT_KEY);
    return value === "essential" || value === "all" ? value : null;
  } catch {
    return null;
  }
}

function announce(consent: CookieConsent): void {
  window.dispatchEvent(new CustomEvent(CONSENT_EVENT, { detail: { consent } }));
}

export function CookieConsentBanner() {
  const { pathname } = useLocation();
  const [consent, setConsent] = useState<CookieConsent | null>(readConsent);

  useEffect(() => {
    const stored = readConsent();
    if (stored) announce(stored);
  }, []);

  const choose = (choice: CookieConsent) => {
    try {
      window.localStorage.setItem(CONSENT_KEY, choice);
    } catch {
      // The choice still holds for this page.
    }
    setConsent(choice);
    announce(choice);
    try {
      void logAudit("CONSENT_UPDATED", "cookie_consent", undefined, {
        consent: choice,
        user_agent: navigator.userAgent,
        timestamp: new Date().toISOString(),
      }).catch(() => undefined);
    } catch {
      // ignored
    }
  };

  if (consent || isPublicPath(pathname)) return null;

  return (
    <div className="cookie-bar" role="dialog" aria-label="Cookie consent">
      <p>
        We use cookies for authentication (required) and analytics to improve the product. By continuing you agree to
        our{" "}
        <a href={`${settings.publicSiteUrl}/privacy-policy`} target="_blank" rel="noopener noreferrer">
          Privacy Policy
        </a>
        .
      </p>
      <button type="button" className="btn" onClick={() => choose("essential")}>
        Essential only
      </button>
      <button type="button" className="btn btn-primary" onClick={() => choose("all")}>
        Accept all
      </button>
      <button type="button" className="icon-btn" aria-label="Dismiss" onClick={() => choose("essential")}>
        <X size={18} aria-hidden />
      </button>
    </div>
  );
}
