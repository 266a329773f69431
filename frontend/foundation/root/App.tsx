// The application root: providers outermost first, then the content.
import { BrowserRouter } from "react-router-dom";
import { AppErrorBoundary, ConfirmProvider, LoadingStateProvider, VisibilityProvider } from "../app";
import { AuthStateProvider, StaffAuthProvider } from "../auth";
import { ActiveStoreProvider, ModuleProvider } from "../business";
import { RealtimeSignalsBridge } from "../data/RealtimeSignalsBridge";
import { AppContent } from "./AppContent";

export function App() {
  return (
    <AppErrorBoundary>
      <VisibilityProvider>
        <ActiveStoreProvider>
          <AuthStateProvider>
            <StaffAuthProvider>
              <ModuleProvider>
                <BrowserRouter future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
                  <ConfirmProvider>
                    <LoadingStateProvider>
                      <RealtimeSignalsBridge />
                      <AppContent />
                    </LoadingStateProvider>
                  </ConfirmProvider>
                </BrowserRouter>
              </ModuleProvider>
            </StaffAuthProvider>
          </AuthStateProvider>
        </ActiveStoreProvider>
      </VisibilityProvider>
    </AppErrorBoundary>
  );
}
