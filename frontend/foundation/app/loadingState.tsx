// Page-wide loading and navigation state, and the indicator that shows it only when it lasts:
// fast operations never flash an overlay.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import "./app.css";

export const LOADING_SAFETY_MS = 30_000;
export const INDICATOR_DELAY_MS = 150;
const PROGRESS_START = 10;
const PROGRESS_CAP = 90;
const PROGRESS_STEP_MS = 200;
const FADE_MS = 300;

export interface LoadingState {
  startLoading(message?: string): void;
  stopLoading(): void;
  startNavigation(message?: string): void;
  stopNavigation(): void;
  isLoading: boolean;
  isNavigating: boolean;
  loadingMessage: string;
}

const noop = () => undefined;
const LoadingContext = createContext<LoadingState>({
  startLoading: noop,
  stopLoading: noop,
  startNavigation: noop,
  stopNavigation: noop,
  isLoading: false,
  isNavigating: false,
  loadingMessage: "",
});

const hidden = () => typeof document !== "undefined" && document.visibilityState === "hidden";

export function LoadingStateProvider({ children }: { children?: ReactNode }) {
  const [isLoading, setLoading] = useState(false);
  const [isNavigating, setNavigating] = useState(false);
  const [loadingMessage, setMessage] = useState("");
  const safety = useRef<number | undefined>(undefined);

  const clearAll = useCallback(() => {
    window.clearTimeout(safety.current);
    setLoading(false);
    setNavigating(false);
    setMessage("");
  }, []);

  // A start whose stop never comes (an error path, an unmounted page) must not leave the overlay up.
  const arm = useCallback(() => {
    window.clearTimeout(safety.current);
    safety.current = window.setTimeout(clearAll, LOADING_SAFETY_MS);
  }, [clearAll]);

  useEffect(() => () => window.clearTimeout(safety.current), []);

  const startLoading = useCallback(
    (message = "Loading...") => {
      if (hidden()) return;
      setMessage(message);
      setLoading(true);
      arm();
    },
    [arm],
  );
  const startNavigation = useCallback(
    (message = "Navigating...") => {
      if (hidden()) return;
      setMessage(message);
      setNavigating(true);
      arm();
    },
    [arm],
  );
  const stopLoading = useCallback(() => setLoading(false), []);
  const stopNavigation = useCallback(() => setNavigating(false), []);

  const value = useMemo(
    () => ({ startLoading, stopLoading, startNavigation, stopNavigation, isLoading, isNavigating, loadingMessage }),
    [startLoading, stopLoading, startNavigation, stopNavigation, isLoading, isNavigating, loadingMessage],
  );
  return <LoadingContext.Provider value={value}>{children}</LoadingContext.Provider>;
}

export function useLoadingState(): LoadingState {
  return useContext(LoadingContext);
}

/** Progress bar and dimmed overlay, shown once loading or navigating has lasted 150 ms. */
export function LoadingIndicator() {
  const { isLoading, isNavigating, loadingMessage } = useLoadingState();
  const active = isLoading || isNavigating;
  const [shown, setShown] = useState(false);
  const [progress, setProgress] = useState(0);
  const shownRef = useRef(false);

  useEffect(() => {
    if (!active) return;
    let ticker: number | undefined;
    const delay = window.setTimeout(() => {
      shownRef.current = true;
      setShown(true);
      setProgress(PROGRESS_START);
      ticker = window.setInterval(() => {
        setProgress((p) => Math.min(PROGRESS_CAP, p + Math.random() * 15));
      }, PROGRESS_STEP_MS);
    }, INDICATOR_DELAY_MS);
    return () => {
      window.clearTimeout(delay);
      window.clearInterval(ticker);
    };
  }, [active]);

  useEffect(() => {
    if (active || !shownRef.current) return;
    setProgress(100);
    const fade = window.setTimeout(() => {
      shownRef.current = false;
      setShown(false);
      setProgress(0);
    }, FADE_MS);
    return () => window.clearTimeout(fade);
  }, [active]);

  if (!shown) return null;
  return (
    <>
      <div
        className="app-loading-bar"
        style={{ width: `${progress}%` }}
        role="progressbar"
        aria-valuenow={Math.round(progress)}
        aria-valuemin={0}
        aria-valuemax={100}
      />
      <div className={active ? "app-loading-overlay" : "app-loading-overlay app-fading"} aria-live="polite">
        <div className="app-loading-message">
          <div className="spinner" />
          <span>{loadingMessage || "Loading..."}</span>
        </div>
      </div>
    </>
  );
}
