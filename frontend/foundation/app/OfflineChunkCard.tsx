// Shown when a page module could not be loaded while offline: nothing is cleared, and the page
// loads again by itself once the connection returns.
import { useEffect, useState } from "react";
import { WifiOff } from "lucide-react";
import { CHUNK_OFFLINE_EVENT } from "./chunkRecovery";
import { reloadPage } from "./pageNav";
import "./app.css";

export const OFFLINE_CHUNK_TEXT = "You're offline — this page will load when the connection returns";

export function OfflineChunkCard({ onRetry = reloadPage }: { onRetry?: () => void }) {
  useEffect(() => {
    window.addEventListener("online", onRetry);
    return () => window.removeEventListener("online", onRetry);
  }, [onRetry]);

  return (
    <div className="center-screen" role="alert">
      <div className="card app-card">
        <WifiOff className="app-card-icon" size={40} aria-hidden />
        <p>{OFFLINE_CHUNK_TEXT}</p>
        <div className="app-actions">
          <button type="button" className="btn btn-primary" onClick={onRetry}>
            Retry
          </button>
        </div>
      </div>
    </div>
  );
}

/** Mounted once at the root: shows the card when the global listeners report an offline load failure. */
export function ChunkOfflineNotice() {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    const show = () => setShown(true);
    window.addEventListener(CHUNK_OFFLINE_EVENT, show);
    return () => window.removeEventListener(CHUNK_OFFLINE_EVENT, show);
  }, []);
  if (!shown) return null;
  return (
    <div className="app-offline-layer">
      <OfflineChunkCard />
    </div>
  );
}
