// Main entry: query client, error reporter, tab id, global error listeners, then the application.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { QueryClientProvider } from "@tanstack/react-query";
import { createQueryClient } from "../data";
import { ensureTabSessionId, scheduleErrorReporter, installGlobalErrorListeners } from "../app";
import { App } from "./App";
import "../styles.css";

const queryClient = createQueryClient();

scheduleErrorReporter();

ensureTabSessionId();
// Test builds only: entry points for the end-to-end tests (the branch is dropped otherwise).
if (import.meta.env.VITE_TEST_HOOKS === "1") void import("../../devices/testHooks").then((m) => m.installTestHooks());
installGlobalErrorListeners();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <QueryClientProvider client={queryClient}>
      <App />
    </QueryClientProvider>
  </StrictMode>,
);
