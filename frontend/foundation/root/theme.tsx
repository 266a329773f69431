// The light/dark theme flag. The class "dark" on the root element is set before first paint by
// theme-init.js; this keeps it in step with the stored choice and the toggles.
import { createContext, useCallback, useContext, useEffect, useState, type ReactNode } from "react";

export const THEME_KEY = "theme";

export function readThemePreference(): boolean {
  try {
    const stored = localStorage.getItem(THEME_KEY);
    if (stored === "dark") return true;
    if (stored === "light") return false;
  } catch {
    // fall through to the system preference
  }
  return typeof window.matchMedia === "function" && window.matchMedia("(prefers-color-scheme: dark)").matches;
}

interface ThemeState {
  dark: boolean;
  toggleTheme: () => void;
  setTheme: (dark: boolean) => void;
}

const ThemeContext = createContext<ThemeState>({ dark: false, toggleTheme: () => undefined, setTheme: () => undefined });

export function ThemeProvider({ children }: { children: ReactNode }) {
  const [dark, setDark] = useState(readThemePreference);

  useEffect(() => {
    document.documentElement.classList.toggle("dark", dark);
  }, [dark]);

  // Another tab or the staff portal may have changed the theme while this page was hidden.
  // Quick hide/show flicks (under 3 s apart) are ignored.
  useEffect(() => {
    let lastShown = 0;
    const onVisible = () => {
      if (document.visibilityState !== "visible") return;
      const now = Date.now();
      if (now - lastShown >= 3000) setDark(readThemePreference());
      lastShown = now;
    };
    document.addEventListener("visibilitychange", onVisible);
    return () => document.removeEventListener("visibilitychange", onVisible);
  }, []);

  const setTheme = useCallback((next: boolean) => {
    setDark(next);
    try {
      localStorage.setItem(THEME_KEY, next ? "dark" : "light");
    } catch {
      // the class still changes for this page
    }
  }, []);
  const toggleTheme = useCallback(() => setTheme(!document.documentElement.classList.contains("dark")), [setTheme]);

  return <ThemeContext.Provider value={{ dark, toggleTheme, setTheme }}>{children}</ThemeContext.Provider>;
}

export const useTheme = () => useContext(ThemeContext);
