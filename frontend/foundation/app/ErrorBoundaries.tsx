// Error boundaries: the whole-page one at the root, one per page section, and the staff
// portal layout's own.
import { Component, Suspense, type ErrorInfo, type ReactNode } from "react";
import { AlertTriangle, RefreshCw, WifiOff } from "lucide-react";
import { reportBug } from "./bugReport";
import { isChunkLoadError, isOffline, recoverFromChunkError } from "./chunkRecovery";
import { captureException } from "./errorReporter";
import { OfflineChunkCard } from "./OfflineChunkCard";
import { loadPage, reloadPage } from "./pageNav";
import "./app.css";

export type AppErrorKind = "module" | "connection" | "application";

/**
 * Module errors also cover every load-failure text `isChunkLoadError` knows, so WebKit's
 * "Importing a module script failed" gets the update screen rather than the generic one.
 */
export function classifyAppError(error: unknown): AppErrorKind {
  const name = error instanceof Error ? error.name : "";
  const message = error instanceof Error ? error.message : String(error ?? "");
  if (
    message.includes("fetch dynamically imported module") ||
    message.includes("Failed to load module script") ||
    name === "ChunkLoadError" ||
    isChunkLoadError(error)
  ) {
    return "module";
  }
  if (message.includes("Failed to fetch") || message.includes("Network") || message.includes("timeout")) return "connection";
  return "application";
}

const APP_TEXTS: Record<AppErrorKind, { title: string; body: string }> = {
  module: { title: "Update Available", body: "A new version is available. Please reload to apply changes." },
  connection: { title: "Connection Lost", body: "We couldn't reach the server. Please check your internet connection." },
  application: { title: "Application Error", body: "We encountered an unexpected error. Your data is safe." },
};

interface AppErrorState {
  error: unknown;
  componentStack: string | null;
}

export class AppErrorBoundary extends Component<{ children?: ReactNode }, AppErrorState> {
  state: AppErrorState = { error: null, componentStack: null };

  static getDerivedStateFromError(error: unknown): Partial<AppErrorState> {
    return { error: error ?? new Error("Unknown error") };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    const componentStack = info.componentStack ?? null;
    this.setState({ componentStack });
    captureException(error, { componentStack: componentStack ?? undefined });
    if (isChunkLoadError(error)) recoverFromChunkError();
  }

  render() {
    const { error, componentStack } = this.state;
    if (!error) return this.props.children;
    const kind = classifyAppError(error);
    if (kind === "module" && isOffline()) return <OfflineChunkCard />;
    const texts = APP_TEXTS[kind];
    const Icon = kind === "module" ? RefreshCw : kind === "connection" ? WifiOff : AlertTriangle;
    return (
      <div className="center-screen">
        <div className="card app-card" role="alert">
          <Icon className={kind === "application" ? "app-card-icon danger" : "app-card-icon"} size={40} aria-hidden />
          <h1>{texts.title}</h1>
          <p>{texts.body}</p>
          {kind === "application" && (
            <div className="app-details">
              <h3>Error Details</h3>
              <pre>{String(error)}</pre>
              <pre>{componentStack || "No stack trace available."}</pre>
            </div>
          )}
          <div className="app-actions">
            <button type="button" className="btn btn-primary" onClick={reloadPage}>
              {kind === "module" ? "Reload App" : "Try Again"}
            </button>
            <button type="button" className="btn" onClick={() => loadPage("/")}>
              Go Home
            </button>
          </div>
        </div>
      </div>
    );
  }
}

export const COMPONENT_ERROR_TYPE = "react-component-error";

export type SectionFallback = ReactNode | ((error: Error, reset: () => void) => ReactNode);

interface SectionProps {
  children?: ReactNode;
  /** Which section this is (shows in the React tree). */
  name?: string;
  fallback?: SectionFallback;
}

function asError(value: unknown): Error {
  return value instanceof Error ? value : new Error(String(value ?? "Unknown error"));
}

export class SectionErrorBoundary extends Component<SectionProps, { error: Error | null }> {
  state: { error: Error | null } = { error: null };

  static getDerivedStateFromError(error: unknown) {
    return { error: asError(error) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    const err = asError(error);
    void reportBug(err.message, err.stack, COMPONENT_ERROR_TYPE, info.componentStack ?? undefined);
  }

  reset = () => this.setState({ error: null });

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    const { fallback } = this.props;
    if (typeof fallback === "function") return fallback(error, this.reset);
    if (fallback !== undefined) return fallback;
    // A page module that could not load offline: say so, rather than a generic failure. A lazy
    // module keeps its failed load, so retrying means reloading the page.
    if (isChunkLoadError(error) && isOffline()) return <OfflineChunkCard />;
    return (
      <div className="card app-card section-error" role="alert">
        <AlertTriangle className="app-card-icon danger" size={32} aria-hidden />
        <h2>Something went wrong</h2>
        <p>We encountered an unexpected error in this component.</p>
        <div className="app-actions">
          <button type="button" className="btn btn-primary" onClick={this.reset}>
            Try Again
          </button>
          <button type="button" className="btn" onClick={reloadPage}>
            Reload Page
          </button>
        </div>
      </div>
    );
  }
}

export function SuspenseBoundary({ name, fallback, children }: { name: string; fallback?: ReactNode; children?: ReactNode }) {
  return (
    <SectionErrorBoundary name={name}>
      <Suspense
        fallback={
          fallback ?? (
            <div className="app-suspense" aria-busy="true">
              <div className="spinner" />
            </div>
          )
        }
      >
        {children}
      </Suspense>
    </SectionErrorBoundary>
  );
}

export class StaffPortalErrorBoundary extends Component<{ children?: ReactNode }, { error: Error | null }> {
  state: { error: Error | null } = { error: null };

  static getDerivedStateFromError(error: unknown) {
    return { error: asError(error) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    const err = asError(error);
    void reportBug(err.message, err.stack, COMPONENT_ERROR_TYPE, info.componentStack ?? undefined);
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div className="center-screen">
        <div className="card app-card" role="alert">
          <AlertTriangle className="app-card-icon danger" size={36} aria-hidden />
          <h2>Module Layout Error</h2>
          <p>{error.message || "Something went wrong rendering the staff portal layout."}</p>
          <div className="app-actions">
            <button type="button" className="btn btn-primary" onClick={reloadPage}>
              Reload Page
            </button>
          </div>
        </div>
      </div>
    );
  }
}
