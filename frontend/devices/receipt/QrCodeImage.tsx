// A QR code drawn as a vector image.
import { useMemo } from "react";
import { qrModules } from "./qr";

export interface QrCodeImageProps {
  value: string;
  /** Side length in pixels, quiet zone included. */
  size?: number;
  className?: string;
}

const QUIET = 2;

export function QrCodeImage({ value, size = 100, className }: QrCodeImageProps) {
  const path = useMemo(() => {
    const modules = qrModules(value);
    if (!modules) return null;
    let d = "";
    modules.forEach((row, y) =>
      row.forEach((dark, x) => {
        if (dark) d += `M${x + QUIET} ${y + QUIET}h1v1h-1z`;
      }),
    );
    return { d, side: modules.length + QUIET * 2 };
  }, [value]);
  if (!path) return null;
  return (
    <svg
      className={className}
      width={size}
      height={size}
      viewBox={`0 0 ${path.side} ${path.side}`}
      shapeRendering="crispEdges"
      role="img"
      aria-label="QR code"
      data-testid="receipt-qr"
      data-value={value}
    >
      <rect width={path.side} height={path.side} fill="#fff" />
      <path d={path.d} fill="#000" />
    </svg>
  );
}
