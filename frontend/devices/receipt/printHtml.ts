// Printing a ready HTML document through the browser: a print window, or a hidden frame where
// the host has no pop-up windows.
import { isMobileWrapper } from "../../foundation/app";

export interface PrintHtmlOptions {
  title?: string;
  onBlocked?: () => void;
  /** Features for the new window (`window.open`'s third argument). */
  features?: string;
  /** A window opened ahead of time with `openPrintTarget`. */
  target?: PrintTarget | null;
  closeAfterPrint?: boolean;
}

export type PrintHtmlResult = { printed: true } | { printed: false; reason: "popup_blocked" };

/** Stands in for the print window on hosts without pop-ups; `printHtml` prints in a frame there. */
export interface FramePrintTarget {
  iframeTarget: true;
  closed: boolean;
  focus(): void;
  close(): void;
}

export type PrintTarget = Window | FramePrintTarget;

export const FRAME_PRINT_DELAY_MS = 400;
export const FRAME_REMOVE_DELAY_MS = 3_000;
export const WINDOW_PRINT_DELAY_MS = 300;
export const CLOSE_AFTER_PRINT_MS = 500;

function writeDocument(doc: Document, html: string, title?: string): void {
  doc.open();
  doc.write(html);
  doc.close();
  if (title && !doc.title) doc.title = title;
}

/** Prints `html` in a hidden frame of A4 size, then removes the frame. */
export function printInFrame(html: string, title?: string): void {
  let frame: HTMLIFrameElement | null = null;
  try {
    frame = document.createElement("iframe");
    frame.setAttribute("aria-hidden", "true");
    frame.tabIndex = -1;
    frame.style.cssText = "position:fixed;left:-10000px;top:0;width:794px;height:1123px;border:0;";
    document.body.appendChild(frame);
    const view = frame.contentWindow;
    const doc = frame.contentDocument ?? view?.document;
    if (doc) writeDocument(doc, html, title);
    setTimeout(() => {
      try {
        view?.focus();
        view?.print();
      } catch {
        // The dialog could not be opened; nothing else to do.
      }
      setTimeout(() => frame?.remove(), FRAME_REMOVE_DELAY_MS);
    }, FRAME_PRINT_DELAY_MS);
  } catch {
    frame?.remove();
  }
}

function isFrameTarget(target: PrintTarget | null | undefined): target is FramePrintTarget {
  return !!target && (target as FramePrintTarget).iframeTarget === true;
}

/**
 * Prints a complete HTML document. Gives `popup_blocked` (after calling `onBlocked`) when the
 * browser refuses the print window.
 */
export function printHtml(html: string, options: PrintHtmlOptions = {}): PrintHtmlResult {
  const { title, onBlocked, features, target, closeAfterPrint } = options;
  if (isMobileWrapper()) {
    printInFrame(html, title);
    return { printed: true };
  }

  let win: Window | null = null;
  if (target && !isFrameTarget(target)) win = target;
  else if (!target) {
    try {
      win = window.open("", "_blank", features);
    } catch {
      win = null;
    }
  }
  if (!win) {
    if (isFrameTarget(target)) {
      // A stand-in from another host kind: print in a frame rather than not at all.
      printInFrame(html, title);
      return { printed: true };
    }
    onBlocked?.();
    return { printed: false, reason: "popup_blocked" };
  }

  const view = win;
  let started = false;
  const print = () => {
    if (started) return;
    started = true;
    try {
      if (view.closed) return;
      if (closeAfterPrint) {
        const hasAfterPrint = "onafterprint" in (view as object);
        if (hasAfterPrint) view.addEventListener("afterprint", () => view.close(), { once: true });
        else setTimeout(() => view.close(), CLOSE_AFTER_PRINT_MS);
      }
      view.focus();
      view.print();
    } catch {
      // The window went away or refused to print.
    }
  };
  try {
    view.addEventListener("load", print, { once: true });
    writeDocument(view.document, html, title);
  } catch {
    // Writing failed (a window already closed); the timer below finds it closed.
  }
  setTimeout(print, WINDOW_PRINT_DELAY_MS);
  return { printed: true };
}

/**
 * Opens the print window at once, while the click that asked for it still counts, so that a
 * caller can load its data first and then pass the window to `printHtml` as `target`.
 */
export function openPrintTarget({ features }: { features?: string } = {}): PrintTarget | null {
  if (isMobileWrapper()) {
    return { iframeTarget: true, closed: false, focus() {}, close() {} };
  }
  try {
    return window.open("", "_blank", features) ?? null;
  } catch {
    return null;
  }
}
