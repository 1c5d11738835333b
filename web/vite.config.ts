// Builds the pages for the embedded browser engine (Chromium 102), so every chunk and style sheet is
// lowered to what that engine runs. Each page of the application is one HTML entry here.
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

const engineTarget = 'chrome102';

const page = (file: string) => fileURLToPath(new URL(file, import.meta.url));

export default defineConfig({
  base: '/',
  plugins: [react()],
  build: {
    target: engineTarget,
    cssTarget: engineTarget,
    // The engine has native module preloading; the polyfill would only add code to every entry.
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: {
        index: page('./index.html'),
      },
    },
  },
});
