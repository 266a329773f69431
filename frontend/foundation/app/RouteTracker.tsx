// Follows the router: snapshots the page state for this tab, times each navigation and ends
// the navigation overlay once the new page is in place.
import { useEffect, useRef } from "react";
import { useLocation } from "react-router-dom";
import { useLoadingState } from "./loadingState";
import { useVisibility } from "./visibility";

export const SESSION_STATE_KEY = "app_session_state";
const SETTLE_MS = 150;
const SLOW_NAVIGATION_MS = 150;
const SLOW_LIST_LIMIT = 50;

export interface SlowOperation {
  name: string;
  duration: number;
  at: number;
}

const slowOperations: SlowOperation[] = [];

/** Navigations that took longer than 150 ms, newest last (the last 50 are kept). */
export function getSlowOperations(): readonly SlowOperation[] {
  return slowOperations;
}

function measureNavigation(from: string, to: string, startedAt: number): void {
  const name = `navigation_${from}_to_${to}`;
  let duration = performance.now() - startedAt;
  try {
    performance.mark(`${name}_end`);
    const measure = performance.measure(name, `${name}_start`, `${name}_end`);
    if (measure && typeof measure.duration === "number") duration = measure.duration;
  } catch {
    // Marks are diagnostics; a browser without them still navigates.
  }
  if (duration > SLOW_NAVIGATION_MS) {
    slowOperations.push({ name, duration, at: Date.now() });
    if (slowOperations.length > SLOW_LIST_LIMIT) slowOperations.shift();
  }
}

export function RouteTracker() {
  const location = useLocation();
  const { stopNavigation } = useLoadingState();
  const { becameVisibleWithin } = useVisibility();
  const lastPath = useRef<string | null>(null);

  useEffect(() => {
    try {
      const snapshot = {
        path: location.pathname,
        search: location.search,
        scrollX: window.scrollX,
        scrollY: window.scrollY,
        timestamp: Date.now(),
      };
      window.sessionStorage.setItem(SESSION_STATE_KEY, JSON.stringify(snapshot));
    } catch (error) {
      console.warn("Failed to save session state:", error);
    }
  }, [location.key, location.pathname, location.search]);

  useEffect(() => {
    const from = lastPath.current;
    const to = location.pathname;
    lastPath.current = to;
    if (from === null) return;
    if (from === to || becameVisibleWithin(3000)) {
      // Not timed, but an overlay started for it must still end.
      stopNavigation();
      return;
    }

    const name = `navigation_${from}_to_${to}`;
    const startedAt = performance.now();
    try {
      performance.mark(`${name}_start`);
    } catch {
      // see measureNavigation
    }
    const settle = window.setTimeout(() => {
      measureNavigation(from, to, startedAt);
      stopNavigation();
      try {
        window.scrollTo({ top: 0, behavior: "smooth" });
      } catch {
        // not every environment scrolls
      }
    }, SETTLE_MS);
    return () => window.clearTimeout(settle);
  }, [location.pathname, becameVisibleWithin, stopNavigation]);

  return null;
}
