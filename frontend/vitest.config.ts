import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

export default defineConfig({
  plugins: [react()],
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["tests/setup.ts"],
    include: ["{foundation,pos,devices,stations,backoffice}/**/*.test.{ts,tsx}"],
    env: {
      VITE_BACKEND_URL: "http://127.0.0.1:54321",
      VITE_BACKEND_ANON_KEY: "test-anon-key",
    },
  },
});
