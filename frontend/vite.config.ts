// Two entry documents: index.html (the whole application) and shop.html (the shopper's
// self-checkout only, so a customer's phone never loads the back office).
import { defineConfig, loadEnv, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import { resolve } from "node:path";
import { devRelayScripts } from "./foundation/root/devRelay";

const vendorChunks: Array<[string, RegExp]> = [
  ["react-vendor", /node_modules\/(react|react-dom|scheduler|react-router|react-router-dom|@remix-run)\//],
  ["icons", /node_modules\/lucide-react\//],
  ["backend-client", /node_modules\/@supabase\//],
  ["ui-primitives", /node_modules\/@radix-ui\//],
  ["query", /node_modules\/@tanstack\//],
];

// The shared foundation both entries load: back-end client, query cache, error reporting, feature
// switches and the ui kit. Page modules and what depends on the signed-in context stay out.
const sharedFoundation = /\/foundation\/(data|app|ui)\/|\/foundation\/config\.ts$/;
const pageModules = /(HealthPage|RecoveryPage|reporterClient|RealtimeSignalsBridge)\.tsx?$/;

// The public site address used by the social card is a build-time setting.
function publicSite(site: string): Plugin {
  return {
    name: "kelvora-public-site",
    transformIndexHtml: (html) => html.replaceAll("%PUBLIC_SITE_URL%", site.replace(/\/+$/, "")),
  };
}

// The embedding-frame relay reports errors to a development preview host; it ships only in
// development builds and posts only to the embedding page's own origin.
function devRelay(): Plugin {
  return {
    name: "kelvora-dev-relay",
    apply: "serve",
    transformIndexHtml: () =>
      devRelayScripts.map((children) => ({ tag: "script", attrs: { type: "module" }, children, injectTo: "head" as const })),
  };
}

export default defineConfig(({ mode }) => {
  const env = loadEnv(mode, process.cwd(), "VITE_");
  return {
    plugins: [react(), publicSite(env.VITE_PUBLIC_SITE_URL || "https://kelvora.example"), devRelay()],
    build: {
      outDir: "dist",
      assetsDir: "_assets",
      emptyOutDir: true,
      cssCodeSplit: false,
      sourcemap: false,
      chunkSizeWarningLimit: 800,
      rollupOptions: {
        input: { index: resolve(__dirname, "index.html"), shop: resolve(__dirname, "shop.html") },
        output: {
          manualChunks(id) {
            for (const [name, re] of vendorChunks) if (re.test(id)) return name;
            if (sharedFoundation.test(id) && !pageModules.test(id)) return "foundation";
            // Never the entry module itself: a chunk holding it would mount the application
            // wherever the chunk is imported.
            if (/\/foundation\/(auth|business|routes|root)\//.test(id) && !id.endsWith("/root/main.tsx")) return "app";
            return undefined;
          },
        },
      },
    },
    server: { port: 5173 },
  };
});
