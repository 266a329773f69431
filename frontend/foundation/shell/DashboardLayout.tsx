// The signed-in shell's frame: sidebar, header, animated content area, connectivity banner and,
// on narrow screens, the bottom bar.
import { useEffect, useState, type ReactNode } from "react";
import { NavLink, useLocation } from "react-router-dom";
import { Bell, ChevronDown, ChevronsLeft, ChevronsRight, LogOut, Menu, Moon, Search, Sun } from "lucide-react";
import { useAuthState } from "../auth";
import { useBusinessType } from "../business";
import { useTheme } from "../root/theme";
import { useEffectiveUser } from "../routes/effectiveUser";
import { bottomBarItems, moreSheetItems, sidebarGroups } from "./navigation";
import "./shell.css";

function useNarrow(maxWidth: number): boolean {
  const query = `(max-width: ${maxWidth - 0.02}px)`;
  const [narrow, setNarrow] = useState(() => typeof window.matchMedia === "function" && window.matchMedia(query).matches);
  useEffect(() => {
    if (typeof window.matchMedia !== "function") return;
    const mq = window.matchMedia(query);
    const on = () => setNarrow(mq.matches);
    mq.addEventListener?.("change", on);
    return () => mq.removeEventListener?.("change", on);
  }, [query]);
  return narrow;
}

function Clock() {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const t = window.setInterval(() => setNow(new Date()), 30_000);
    return () => window.clearInterval(t);
  }, []);
  return <time className="shell-clock">{now.toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" })}</time>;
}

export function ConnectivityBanner() {
  const [online, setOnline] = useState(() => navigator.onLine);
  const [backOnline, setBackOnline] = useState(false);
  useEffect(() => {
    let timer: number | undefined;
    const up = () => {
      setOnline(true);
      setBackOnline(true);
      window.clearTimeout(timer);
      timer = window.setTimeout(() => setBackOnline(false), 3000);
    };
    const down = () => {
      setOnline(false);
      setBackOnline(false);
    };
    window.addEventListener("online", up);
    window.addEventListener("offline", down);
    return () => {
      window.removeEventListener("online", up);
      window.removeEventListener("offline", down);
      window.clearTimeout(timer);
    };
  }, []);
  if (!online)
    return (
      <div className="shell-banner shell-banner-offline" role="status">
        You are offline — POS sales and viewing data still work. Changes to settings, reports, and accounting require internet.
      </div>
    );
  if (backOnline)
    return (
      <div className="shell-banner shell-banner-online" role="status">
        Back online — your changes will sync automatically.
      </div>
    );
  return null;
}

export function DashboardLayout({ children, storeSelector }: { children: ReactNode; storeSelector?: ReactNode }) {
  const { business, allowedModules, signOut } = useAuthState();
  const { profile } = useEffectiveUser();
  const { typeLabel, navConfig, comingSoon } = useBusinessType();
  const { dark, toggleTheme } = useTheme();
  const location = useLocation();
  const drawer = useNarrow(1024);
  const mobile = useNarrow(768);
  const [collapsed, setCollapsed] = useState(false);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [folded, setFolded] = useState<Record<string, boolean>>({});
  const [menuOpen, setMenuOpen] = useState(false);
  const [moreOpen, setMoreOpen] = useState(false);

  useEffect(() => {
    setDrawerOpen(false);
    setMoreOpen(false);
  }, [location.pathname]);

  const groups = sidebarGroups(navConfig, allowedModules, profile?.role);
  const businessName = business?.name || "Kelvora";

  const sidebar = (
    <nav className={`shell-sidebar${collapsed && !drawer ? " collapsed" : ""}${drawer ? " drawer" : ""}`} aria-label="Main">
      <div className="shell-sidebar-head">
        <strong className="shell-business">{businessName}</strong>
        {!collapsed && <span className="muted shell-type">{typeLabel}</span>}
      </div>
      <div className="shell-groups">
        {groups.map((g) => (
          <div key={g.title} className="shell-group">
            <button className="shell-group-title" onClick={() => setFolded((f) => ({ ...f, [g.title]: !f[g.title] }))} aria-expanded={!folded[g.title]}>
              <span>{g.title}</span>
              <ChevronDown size={14} aria-hidden />
            </button>
            {!folded[g.title] &&
              g.items.map((i) => (
                <NavLink key={i.path} to={i.path} end={i.path === "/"} className="shell-link" title={i.label}>
                  {i.label}
                </NavLink>
              ))}
          </div>
        ))}
        {comingSoon.map((c) => (
          <span key={c.label} className="shell-link shell-soon" aria-disabled="true">
            {c.label} <span className="shell-badge">{c.badge}</span>
          </span>
        ))}
      </div>
      <div className="shell-sidebar-foot">
        <NavLink to="/docs" className="shell-link">Documentation</NavLink>
        <NavLink to="/help" className="shell-link">Help & Support</NavLink>
        <NavLink to="/settings" className="shell-link">Account & Settings</NavLink>
        {!drawer && (
          <button className="shell-collapse" onClick={() => setCollapsed((c) => !c)} aria-label={collapsed ? "Expand sidebar" : "Collapse sidebar"}>
            {collapsed ? <ChevronsRight size={16} /> : <ChevronsLeft size={16} />}
          </button>
        )}
      </div>
    </nav>
  );

  return (
    <div className={`shell${collapsed && !drawer ? " shell-collapsed" : ""}`}>
      {(!drawer || drawerOpen) && sidebar}
      {drawer && drawerOpen && <div className="shell-scrim" onClick={() => setDrawerOpen(false)} />}
      <div className="shell-main">
        <header className="shell-header">
          {drawer && (
            <button className="shell-icon" onClick={() => setDrawerOpen(true)} aria-label="Open navigation">
              <Menu size={18} />
            </button>
          )}
          <strong className="shell-title">{businessName}</strong>
          {storeSelector}
          <label className="shell-search">
            <Search size={16} aria-hidden />
            <input type="search" placeholder="Search transactions, customers, products…" aria-label="Search" />
          </label>
          <Clock />
          <button className="shell-icon" onClick={toggleTheme} aria-label={dark ? "Switch to light theme" : "Switch to dark theme"}>
            {dark ? <Sun size={18} /> : <Moon size={18} />}
          </button>
          <button className="shell-icon" aria-label="Notifications">
            <Bell size={18} />
          </button>
          <div className="shell-user">
            <button className="shell-icon shell-user-button" onClick={() => setMenuOpen((o) => !o)} aria-haspopup="menu" aria-expanded={menuOpen}>
              {profile?.full_name || "Account"}
            </button>
            {menuOpen && (
              <div role="menu" className="shell-menu card">
                <NavLink role="menuitem" to="/settings" onClick={() => setMenuOpen(false)}>
                  Account & Settings
                </NavLink>
                <button role="menuitem" onClick={() => void signOut()}>
                  <LogOut size={14} aria-hidden /> Sign out
                </button>
              </div>
            )}
          </div>
        </header>
        <ConnectivityBanner />
        <main className="shell-content" key={location.pathname}>
          {children}
        </main>
        {mobile && (
          <nav className="shell-bottom-bar" aria-label="Quick">
            {bottomBarItems(allowedModules).map((i) => (
              <NavLink key={i.path} to={i.path} end={i.path === "/"}>
                {i.label}
              </NavLink>
            ))}
            <button onClick={() => setMoreOpen((o) => !o)} aria-expanded={moreOpen}>
              More
            </button>
          </nav>
        )}
        {mobile && moreOpen && (
          <div className="shell-more card" role="dialog" aria-label="More">
            {moreSheetItems(allowedModules).map((i) => (
              <NavLink key={i.path} to={i.path} className="shell-link">
                {i.label}
              </NavLink>
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
