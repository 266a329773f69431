// The barcode drawing is loaded on first use; when it cannot be loaded or drawn, nothing shows.
import { Component, useEffect, useState, type ReactNode } from "react";
import type { Code128BarcodeProps } from "./Code128Barcode";

type BarcodeModule = typeof import("./Code128Barcode");

let loaded: BarcodeModule | null = null;
let loading: Promise<BarcodeModule> | null = null;

/** Loads the barcode drawing (once; a failed load is tried again next time). */
export function loadBarcode(): Promise<BarcodeModule> {
  if (loaded) return Promise.resolve(loaded);
  loading ??= import("./Code128Barcode").then(
    (module) => (loaded = module),
    (error) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}

class Quiet extends Component<{ children: ReactNode }, { failed: boolean }> {
  state = { failed: false };
  static getDerivedStateFromError() {
    return { failed: true };
  }
  componentDidCatch() {}
  render() {
    return this.state.failed ? null : this.props.children;
  }
}

export function LazyBarcode(props: Code128BarcodeProps) {
  const [module, setModule] = useState<BarcodeModule | null>(loaded);
  useEffect(() => {
    if (module) return;
    let live = true;
    loadBarcode().then(
      (m) => live && setModule(m),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [module]);
  if (!module) return null;
  const Barcode = module.default;
  return (
    <Quiet>
      <Barcode {...props} />
    </Quiet>
  );
}
