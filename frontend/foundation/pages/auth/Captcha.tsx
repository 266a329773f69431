// The CAPTCHA adapter. Off unless a site key is built in, and always off inside a native host.
// The widget itself is supplied by whoever wires a CAPTCHA service in: it renders into a container
// and reports a token and its expiry.
import { useEffect, useRef } from "react";
import { settings } from "../../config";
import { isNativeHost } from "../../app/host";

export interface CaptchaWidget {
  render(container: HTMLElement, siteKey: string, events: { onToken: (token: string) => void; onExpire: () => void }): () => void;
}

let widget: CaptchaWidget | null = null;

export function setCaptchaWidget(next: CaptchaWidget | null): void {
  widget = next;
}

export const captchaEnabled = (): boolean => !!settings.captchaSiteKey && !isNativeHost();

export function CaptchaField({ onToken, onExpire }: { onToken: (token: string) => void; onExpire: () => void }) {
  const box = useRef<HTMLDivElement>(null);
  const handlers = useRef({ onToken, onExpire });
  handlers.current = { onToken, onExpire };
  useEffect(() => {
    if (!captchaEnabled() || !widget || !box.current) return;
    return widget.render(box.current, settings.captchaSiteKey, {
      onToken: (t) => handlers.current.onToken(t),
      onExpire: () => handlers.current.onExpire(),
    });
  }, []);
  if (!captchaEnabled()) return null;
  return <div ref={box} className="captcha-box" data-testid="captcha" />;
}
