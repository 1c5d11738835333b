// Builds the pages for the embedded browser engine (Chromium 102), so every chunk and style sheet is
// lowered to what that engine runs. Each page of the application is one HTML entry here.
import react from '@vitejs/plugin-react';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

const engineTarget = 'chrome102';

const page = (file: string) => fileURLToPath(new URL(file, import.meta.url));
const { version } = JSON.parse(readFileSync(page('./package.json'), 'utf8')) as { version: string };

export default defineConfig({
  base: '/',
  plugins: [react()],
  define: {
    'import.meta.env.VITE_LQ_APP_VERSION': JSON.stringify(version),
  },
  build: {
    target: engineTarget,
    cssTarget: engineTarget,
    // The engine has native module preloading; the polyfill would only add code to every entry.
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: {
        index: page('./index.html'),
        recorder: page('./recorder.html'),
        recorderWindow: page('./recorder-window.html'),
        recordingCountdown: page('./recording-countdown.html'),
        recordingDisplay: page('./recording-display.html'),
        drawOverlay: page('./draw-overlay.html'),
        drawHint: page('./draw-hint.html'),
      },
    },
  },
});
