// Loads the signed-in shell and the dashboard home in the background as soon as a session is
// known, so the first screen after sign-in needs no further download.
export const loadSignedInShell = () => import("../shell/Dashboard");
export const loadDashboardHome = () => import("../shell/DashboardHome");

export function preloadSignedInShell(): void {
  loadSignedInShell().catch(() => undefined);
  loadDashboardHome().catch(() => undefined);
}
