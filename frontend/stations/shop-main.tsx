// Shopper entry: only the self-checkout pages, so a customer's phone never loads the back office.
import { lazy, StrictMode, Suspense } from "react";
import { createRoot } from "react-dom/client";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { BrowserRouter, Route, Routes } from "react-router-dom";
import { queryClientDefaults } from "../foundation/data/queryClient";
import {
  AppErrorBoundary,
  ChunkOfflineNotice,
  FeatureGuard,
  ensureTabSessionId,
  scheduleErrorReporter,
  installGlobalErrorListeners,
} from "../foundation/app";
import "../foundation/styles.css";
import "./shop.css";

const Placeholder = lazy(() => import("../foundation/pages/ModulePlaceholder"));

const queryClient = new QueryClient({ defaultOptions: queryClientDefaults });

scheduleErrorReporter();
ensureTabSessionId();
installGlobalErrorListeners({ shop: true });

window.addEventListener("load", () => {
  navigator.serviceWorker?.register("/service-worker.js", { scope: "/" }).catch(() => undefined);
});

function StationSpinner() {
  return (
    <div className="shop-spinner" role="status" aria-label="Loading">
      <div className="spinner" />
    </div>
  );
}

function SelfCheckout({ title }: { title: string }) {
  return (
    <FeatureGuard flag="module_self_checkout" title="Self-checkout" variant="public">
      <Suspense fallback={<StationSpinner />}>
        <div className="shop-page">
          <Placeholder title={title} />
        </div>
      </Suspense>
    </FeatureGuard>
  );
}

function InvalidLink() {
  return (
    <div className="shop-page">
      <section className="card" style={{ maxWidth: 420, textAlign: "center" }}>
        <h1 style={{ marginTop: 0 }}>This link isn't valid</h1>
        <p className="muted">Please scan the QR code again in-store, or see a member of staff.</p>
      </section>
    </div>
  );
}

function ThankYou() {
  return (
    <div className="shop-page">
      <section className="card" style={{ maxWidth: 420, textAlign: "center" }}>
        <h1 style={{ marginTop: 0 }}>Thank you</h1>
        <p className="muted">Your purchase is complete.</p>
      </section>
    </div>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppErrorBoundary>
      <QueryClientProvider client={queryClient}>
        <BrowserRouter future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
          <Routes>
            <Route path="/shop/thanks" element={<ThankYou />} />
            <Route path="/shop/:token" element={<SelfCheckout title="Self-checkout" />} />
            <Route path="/kiosk" element={<SelfCheckout title="Self-checkout" />} />
            <Route path="/kiosk/:token" element={<SelfCheckout title="Self-checkout" />} />
            <Route path="*" element={<InvalidLink />} />
          </Routes>
          <ChunkOfflineNotice />
        </BrowserRouter>
      </QueryClientProvider>
    </AppErrorBoundary>
  </StrictMode>,
);
