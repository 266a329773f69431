// "/health": a quick look at whether the back end answers, reachable without signing in.
import { useCallback, useEffect, useState } from "react";
import { Activity } from "lucide-react";
import { supabase } from "../data/client";
import "./app.css";

export interface HealthResult {
  status: "healthy" | "down";
  database: "connected" | "unreachable";
  latencyMs: number | null;
  signedIn: boolean;
  checkedAt: Date;
}

export async function runHealthCheck(): Promise<HealthResult> {
  const started = performance.now();
  try {
    const { error } = await supabase.from("businesses").select("*", { count: "exact", head: true });
    const latencyMs = Math.round(performance.now() - started);
    if (error) throw error;
    const { data } = await supabase.auth.getSession();
    return { status: "healthy", database: "connected", latencyMs, signedIn: Boolean(data.session), checkedAt: new Date() };
  } catch (error) {
    console.error("Health Check Failed:", error);
    return { status: "down", database: "unreachable", latencyMs: null, signedIn: false, checkedAt: new Date() };
  }
}

export function HealthPage() {
  const [result, setResult] = useState<HealthResult | null>(null);
  const [checking, setChecking] = useState(false);

  const check = useCallback(async () => {
    setChecking(true);
    setResult(await runHealthCheck());
    setChecking(false);
  }, []);

  useEffect(() => {
    void check();
  }, [check]);

  const ok = result?.status === "healthy";
  return (
    <main className="diag-page">
      <h1>
        <Activity size={24} aria-hidden /> System Status
      </h1>
      <div className="card">
        {!result ? (
          <div className="spinner" aria-label="Checking" />
        ) : (
          <dl className="diag-grid">
            <dt>Status</dt>
            <dd className={ok ? "status-ok" : "status-bad"}>{result.status}</dd>
            <dt>Database</dt>
            <dd className={ok ? "status-ok" : "status-bad"}>{result.database}</dd>
            {result.latencyMs !== null && (
              <>
                <dt>Latency</dt>
                <dd>{result.latencyMs}ms</dd>
              </>
            )}
            {ok && (
              <>
                <dt>Session</dt>
                <dd>{result.signedIn ? "active" : "none"}</dd>
              </>
            )}
            <dt>Checked</dt>
            <dd>{result.checkedAt.toLocaleString()}</dd>
          </dl>
        )}
        <button type="button" className="btn" onClick={() => void check()} disabled={checking}>
          Check again
        </button>
      </div>
    </main>
  );
}
