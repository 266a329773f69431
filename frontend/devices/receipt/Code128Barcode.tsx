// A CODE128 barcode drawn as a vector image. Loaded on first use.
import { code128Modules } from "./code128";

export interface Code128BarcodeProps {
  value: string;
  /** Bar height in drawing units. */
  height?: number;
  /** Width of one module in drawing units. */
  moduleWidth?: number;
  className?: string;
}

export default function Code128Barcode({ value, height = 34, moduleWidth = 1.4, className }: Code128BarcodeProps) {
  const modules = code128Modules(value);
  if (!modules) return null;
  const rects: JSX.Element[] = [];
  for (let i = 0; i < modules.length; ) {
    if (!modules[i]) {
      i++;
      continue;
    }
    let run = 1;
    while (modules[i + run]) run++;
    rects.push(<rect key={i} x={i * moduleWidth} y={0} width={run * moduleWidth} height={height} />);
    i += run;
  }
  const width = modules.length * moduleWidth;
  return (
    <svg
      className={className}
      viewBox={`0 0 ${width} ${height}`}
      preserveAspectRatio="none"
      width="100%"
      height={height}
      role="img"
      aria-label={`Barcode ${value}`}
      data-testid="receipt-barcode"
    >
      <g fill="#000">{rects}</g>
    </svg>
  );
}
