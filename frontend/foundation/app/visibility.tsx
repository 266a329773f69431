// Whether the document is visible, and whether it has just become visible: screens use the latter
// to skip work (spinners, refetches, navigation marks) when the user merely switches back.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";

export interface VisibilityState {
  isVisible: boolean;
  becameVisibleWithin(ms?: number): boolean;
}

const documentVisible = () => typeof document === "undefined" || document.visibilityState !== "hidden";

const VisibilityContext = createContext<VisibilityState>({
  isVisible: true,
  becameVisibleWithin: () => false,
});

export function VisibilityProvider({ children }: { children?: ReactNode }) {
  const [isVisible, setVisible] = useState(documentVisible);
  // Not set at start-up: the first load is not a return to the page.
  const becameVisibleAt = useRef<number | null>(null);

  useEffect(() => {
    const onChange = () => {
      const visible = documentVisible();
      if (visible) becameVisibleAt.current = Date.now();
      setVisible(visible);
    };
    document.addEventListener("visibilitychange", onChange);
    return () => document.removeEventListener("visibilitychange", onChange);
  }, []);

  const becameVisibleWithin = useCallback((ms = 2000) => {
    const at = becameVisibleAt.current;
    return at !== null && Date.now() - at < ms;
  }, []);

  const value = useMemo(() => ({ isVisible, becameVisibleWithin }), [isVisible, becameVisibleWithin]);
  return <VisibilityContext.Provider value={value}>{children}</VisibilityContext.Provider>;
}

export function useVisibility(): VisibilityState {
  return useContext(VisibilityContext);
}
