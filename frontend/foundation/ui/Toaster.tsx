import { dismissToast, useToasts } from "./toast";
import "./toast.css";

/** The toast viewport; mounted once at the application root. */
export function Toaster() {
  const toasts = useToasts();
  return (
    <div className="klv-toast-viewport" role="region" aria-label="Notifications">
      {toasts.map((t) => (
        <div
          key={t.id}
          className={`klv-toast klv-toast--${t.variant}`}
          role="status"
          aria-live={t.variant === "destructive" ? "assertive" : "polite"}
          aria-atomic="true"
        >
          <div className="klv-toast__body">
            <div className="klv-toast__title">{t.title}</div>
            {t.description ? <div className="klv-toast__description">{t.description}</div> : null}
          </div>
          {t.action ? <div className="klv-toast__action">{t.action}</div> : null}
          <button
            type="button"
            className="klv-toast__close"
            aria-label="Close"
            onClick={() => dismissToast(t.id)}
          >
            ×
          </button>
        </div>
      ))}
    </div>
  );
}

export default Toaster;
