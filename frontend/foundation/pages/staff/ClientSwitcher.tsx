// An accountant's switch between client businesses, in the portal header.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Briefcase } from "lucide-react";
import type { ClientBusiness } from "../../auth";

export function ClientSwitcher({
  clients,
  currentId,
  onSwitch,
}: {
  clients: ClientBusiness[];
  currentId: string | null;
  onSwitch: (id: string, name: string) => void;
}) {
  const [open, setOpen] = useState(false);
  const [term, setTerm] = useState("");
  const [cursor, setCursor] = useState(0);
  const box = useRef<HTMLDivElement>(null);

  const matches = clients.filter((c) => c.name.toLowerCase().includes(term.trim().toLowerCase()));
  useEffect(() => setCursor(0), [term, open]);
  useEffect(() => {
    if (!open) return;
    const close = (e: MouseEvent) => !box.current?.contains(e.target as Node) && setOpen(false);
    document.addEventListener("mousedown", close);
    return () => document.removeEventListener("mousedown", close);
  }, [open]);

  if (clients.length <= 1) return null;

  const choose = (c: ClientBusiness | undefined) => {
    if (!c) return;
    setOpen(false);
    setTerm("");
    if (c.id !== currentId) onSwitch(c.id, c.name);
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === "ArrowDown") setCursor((i) => Math.min(i + 1, matches.length - 1));
    else if (e.key === "ArrowUp") setCursor((i) => Math.max(i - 1, 0));
    else if (e.key === "Enter") choose(matches[cursor]);
    else if (e.key === "Escape") setOpen(false);
    else return;
    e.preventDefault();
  };

  return (
    <div className="client-switcher" ref={box}>
      <button className="btn" type="button" onClick={() => setOpen((o) => !o)} aria-haspopup="listbox" aria-expanded={open}>
        <Briefcase size={14} aria-hidden /> Switch Client
      </button>
      {open && (
        <div className="client-switcher-menu card">
          <input
            type="search"
            autoFocus
            placeholder="Search clients..."
            aria-label="Search clients"
            value={term}
            onChange={(e) => setTerm(e.target.value)}
            onKeyDown={onKey}
          />
          <ul role="listbox" aria-label="Clients">
            {matches.map((c, i) => (
              <li
                key={c.id}
                role="option"
                aria-selected={i === cursor}
                className={`${i === cursor ? "active" : ""}${c.id === currentId ? " current" : ""}`}
                onMouseEnter={() => setCursor(i)}
                onClick={() => choose(c)}
              >
                {c.name}
              </li>
            ))}
          </ul>
          {matches.length === 0 && <p className="muted">No clients match</p>}
          <p className="muted client-switcher-note">Switching client doesn't require re-login</p>
        </div>
      )}
    </div>
  );
}
