// Platform-wide feature switches: operators can pause a feature for everybody. A flag counts as
// on unless the table says false, so an unreadable table never takes a feature away.
import type { ReactNode } from "react";
import { useQuery } from "@tanstack/react-query";
import { useLocation, useNavigate } from "react-router-dom";
import { PauseCircle } from "lucide-react";
import { settings } from "../config";
import { supabase } from "../data/client";
import { SILENT_ERRORS } from "../data/queryClient";
import "./app.css";

export type FeatureFlagMap = Record<string, boolean>;

export const FEATURE_FLAGS_KEY = ["feature-flags"] as const;

export async function fetchFeatureFlags(): Promise<FeatureFlagMap> {
  const { data, error } = await supabase.from("feature_flags").select("key, is_enabled");
  if (error) throw error;
  const map: FeatureFlagMap = {};
  for (const row of (data ?? []) as Array<{ key: string; is_enabled: boolean }>) map[row.key] = row.is_enabled;
  return map;
}

/** The flag map, or undefined while loading or when it could not be read. */
export function useFeatureFlags(): FeatureFlagMap | undefined {
  const { data } = useQuery({
    queryKey: FEATURE_FLAGS_KEY,
    queryFn: fetchFeatureFlags,
    staleTime: 60_000,
    refetchInterval: 300_000,
    retry: 1,
    // A failed read keeps every feature on; it is not worth a toast, least of all to a shopper.
    meta: SILENT_ERRORS,
  });
  return data;
}

export function isFeatureEnabled(flags: FeatureFlagMap | undefined, key: string): boolean {
  return flags?.[key] !== false;
}

export interface FeatureGuardProps {
  flag: string;
  title?: string;
  variant?: "internal" | "public";
  children?: ReactNode;
}

export function FeatureGuard({ flag, title = "This feature", variant = "internal", children }: FeatureGuardProps) {
  const flags = useFeatureFlags();
  if (isFeatureEnabled(flags, flag)) return <>{children}</>;
  return <FeatureUnavailable title={title} variant={variant} />;
}

function FeatureUnavailable({ title, variant }: { title: string; variant: "internal" | "public" }) {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  return (
    <div className="center-screen">
      <div className="card app-card" role="status">
        <PauseCircle className="app-card-icon" size={40} aria-hidden />
        <h2>{title} is temporarily unavailable</h2>
        {variant === "public" ? (
          <p>Self-checkout is paused right now — please see a member of staff, who will be happy to help you complete your purchase.</p>
        ) : (
          <>
            <p>We've switched this off briefly while we work on an issue. Your data is safe, and everything else keeps working.</p>
            <p>
              Live updates:{" "}
              <a href={settings.statusPageUrl} target="_blank" rel="noopener noreferrer">
                {settings.statusPageUrl}
              </a>
            </p>
            <div className="app-actions">
              <button
                type="button"
                className="btn btn-primary"
                onClick={() => navigate(pathname.startsWith("/staff") ? "/staff/dashboard" : "/dashboard")}
              >
                Back to dashboard
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
