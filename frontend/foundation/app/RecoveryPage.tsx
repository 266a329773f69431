// "/recovery": self-service repairs for a browser stuck in a bad state, reachable without a
// working session: clear local data, force a sign-out, test the back end, rebuild a lost profile.
import { useCallback, useEffect, useState } from "react";
import type { Session } from "@supabase/supabase-js";
import { LifeBuoy } from "lucide-react";
import { supabase } from "../data/client";
import { useConfirm } from "./confirm";
import { loadPage } from "./pageNav";
import "./app.css";

type Level = "info" | "success" | "warn" | "error";

interface LogEntry {
  id: number;
  at: Date;
  level: Level;
  text: string;
}

function errorText(error: unknown): string {
  if (error && typeof error === "object" && "message" in error) return String((error as { message: unknown }).message);
  return String(error);
}

async function clearBrowserData(): Promise<void> {
  try {
    window.localStorage.clear();
  } catch {
    // ignored
  }
  try {
    window.sessionStorage.clear();
  } catch {
    // ignored
  }
  try {
    if (typeof caches !== "undefined") {
      const keys = await caches.keys();
      await Promise.all(keys.map((key) => caches.delete(key)));
    }
  } catch {
    // ignored
  }
  try {
    const registrations = (await navigator.serviceWorker?.getRegistrations?.()) ?? [];
    await Promise.all(registrations.map((r) => r.unregister()));
  } catch {
    // ignored
  }
}

export function RecoveryPage() {
  const confirm = useConfirm();
  const [session, setSession] = useState<Session | null>(null);
  // undefined: not tested yet; null: tested and missing.
  const [profile, setProfile] = useState<Record<string, unknown> | null | undefined>(undefined);
  const [log, setLog] = useState<LogEntry[]>([]);
  const [busy, setBusy] = useState(false);

  const add = useCallback((level: Level, text: string) => {
    setLog((entries) => [...entries, { id: entries.length + 1, at: new Date(), level, text }]);
  }, []);

  const loadSession = useCallback(async () => {
    const { data, error } = await supabase.auth.getSession();
    if (error) add("error", `Session read failed: ${errorText(error)}`);
    setSession(data.session ?? null);
    return data.session ?? null;
  }, [add]);

  useEffect(() => {
    void loadSession();
  }, [loadSession]);

  const runTests = useCallback(async () => {
    setBusy(true);
    add("info", "Running tests…");
    try {
      const { error } = await supabase.from("business_categories").select("*", { count: "exact", head: true });
      if (!error || error.code === "PGRST116") add("success", "Connection: connected");
      else add("error", `Connection: failed (${errorText(error)})`);

      const current = await loadSession();
      if (!current) {
        add("warn", "Session: none");
        setProfile(undefined);
        return;
      }
      add("success", `Session: ${current.user.email ?? current.user.id}`);

      const { data, error: profileError } = await supabase
        .from("user_profiles")
        .select("*")
        .eq("id", current.user.id)
        .maybeSingle();
      if (profileError) {
        add("error", `Profile: read failed (${errorText(profileError)})`);
        setProfile(undefined);
      } else if (!data) {
        add("warn", "Profile: missing");
        setProfile(null);
      } else {
        add("success", `Profile: found (role ${String((data as { role?: unknown }).role ?? "unknown")})`);
        setProfile(data as Record<string, unknown>);
      }
    } catch (error) {
      add("error", `Tests failed: ${errorText(error)}`);
    } finally {
      setBusy(false);
    }
  }, [add, loadSession]);

  const clearAll = async () => {
    const ok = await confirm({
      title: "Clear All Local Data",
      description: "This will clear all local application data. You will be logged out. Continue?",
      destructive: true,
    });
    if (!ok) return;
    add("info", "Clearing local data…");
    await clearBrowserData();
    add("success", "Local data cleared. Redirecting to sign-in…");
    window.setTimeout(() => loadPage("/auth"), 1000);
  };

  const forceSignOut = async () => {
    add("info", "Signing out…");
    try {
      const { error } = await supabase.auth.signOut({ scope: "local" });
      if (error) add("error", `Sign-out failed: ${errorText(error)}`);
      else add("success", "Signed out.");
    } catch (error) {
      add("error", `Sign-out failed: ${errorText(error)}`);
    }
    setProfile(undefined);
    await loadSession();
  };

  const createProfile = async () => {
    if (!session) return;
    const ok = await confirm({
      title: "Attempt Manual Profile Creation",
      description: "This will create a business and an owner profile for the signed-in account. Continue?",
      confirmLabel: "Create",
    });
    if (!ok) return;
    setBusy(true);
    try {
      const user = session.user;
      add("info", "Creating business…");
      const { data: business, error: businessError } = await supabase
        .from("businesses")
        .insert({ name: "Recovered Business", email: user.email ?? null, created_by: user.id, settings: { onboarding_step: 1 } })
        .select("id")
        .single();
      if (businessError || !business) {
        add("error", `Business creation failed: ${errorText(businessError)}`);
        return;
      }
      add("success", `Business created (${(business as { id: string }).id})`);
      const { error: profileError } = await supabase.from("user_profiles").insert({
        id: user.id,
        full_name: "Recovered User",
        role: "owner",
        email: user.email ?? null,
        business_id: (business as { id: string }).id,
      });
      if (profileError) {
        add("error", `Profile creation failed: ${errorText(profileError)}`);
        return;
      }
      add("success", "Profile created.");
    } catch (error) {
      add("error", `Profile creation failed: ${errorText(error)}`);
    } finally {
      setBusy(false);
    }
    await runTests();
  };

  return (
    <main className="diag-page">
      <h1>
        <LifeBuoy size={24} aria-hidden /> System Recovery
      </h1>
      <section className="card">
        <h2>Active session</h2>
        {session ? (
          <dl className="diag-grid">
            <dt>E-mail</dt>
            <dd>{session.user.email ?? "—"}</dd>
            <dt>User id</dt>
            <dd>{session.user.id}</dd>
            <dt>Expires</dt>
            <dd>{session.expires_at ? new Date(session.expires_at * 1000).toLocaleString() : "—"}</dd>
          </dl>
        ) : (
          <p className="muted">No active session.</p>
        )}
      </section>
      <div className="diag-actions">
        <button type="button" className="btn btn-danger" onClick={() => void clearAll()} disabled={busy}>
          Clear Browser Cache &amp; LocalStorage
        </button>
        <button type="button" className="btn" onClick={() => void forceSignOut()} disabled={busy}>
          Force Sign Out
        </button>
        <button type="button" className="btn btn-primary" onClick={() => void runTests()} disabled={busy}>
          Run Tests
        </button>
        <button
          type="button"
          className="btn"
          onClick={() => void createProfile()}
          disabled={busy || !session || profile !== null}
        >
          Attempt Manual Profile Creation
        </button>
      </div>
      <section className="card">
        <h2>Log</h2>
        {log.length === 0 ? (
          <p className="muted">No actions yet.</p>
        ) : (
          <ul className="diag-log">
            {log.map((entry) => (
              <li key={entry.id} className={`lvl-${entry.level}`}>
                [{entry.at.toLocaleTimeString()}] {entry.level.toUpperCase()} {entry.text}
              </li>
            ))}
          </ul>
        )}
      </section>
    </main>
  );
}
