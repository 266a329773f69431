// The page's one toast. A new toast replaces the one showing; each dismisses itself after its
// duration (5 s unless given; Infinity keeps it until dismissed).
import { useSyncExternalStore, type ReactNode } from "react";

export type ToastVariant = "default" | "destructive" | "success";

export interface ToastOptions {
  title: ReactNode;
  description?: ReactNode;
  variant?: ToastVariant;
  action?: ReactNode;
  duration?: number;
}

export interface ToastItem extends ToastOptions {
  id: string;
  variant: ToastVariant;
}

export interface ToastHandle {
  id: string;
  dismiss: () => void;
  update: (changes: Partial<ToastOptions>) => void;
}

export const TOAST_DEFAULT_DURATION = 5000;

let current: ToastItem[] = [];
let timer: ReturnType<typeof setTimeout> | undefined;
let counter = 0;
const listeners = new Set<() => void>();

function emit(next: ToastItem[]): void {
  current = next;
  for (const listener of listeners) listener();
}

function schedule(item: ToastItem): void {
  if (timer !== undefined) clearTimeout(timer);
  timer = undefined;
  const duration = item.duration ?? TOAST_DEFAULT_DURATION;
  if (!Number.isFinite(duration)) return;
  timer = setTimeout(() => dismissToast(item.id), Math.max(0, duration));
}

export function dismissToast(id?: string): void {
  if (id !== undefined && !current.some((t) => t.id === id)) return;
  if (timer !== undefined) clearTimeout(timer);
  timer = undefined;
  if (current.length) emit([]);
}

export function toast(options: ToastOptions): ToastHandle {
  counter += 1;
  const id = `toast-${counter}`;
  const item: ToastItem = { ...options, id, variant: options.variant ?? "default" };
  emit([item]);
  schedule(item);
  return {
    id,
    dismiss: () => dismissToast(id),
    update: (changes) => {
      const shown = current.find((t) => t.id === id);
      if (!shown) return;
      const next: ToastItem = { ...shown, ...changes, id, variant: changes.variant ?? shown.variant };
      emit([next]);
      if ("duration" in changes) schedule(next);
    },
  };
}

export function subscribeToasts(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export const getToasts = (): readonly ToastItem[] => current;

export function useToasts(): readonly ToastItem[] {
  return useSyncExternalStore(subscribeToasts, getToasts, getToasts);
}
