// Builds the pages for the embedded browser engine (Chromium 102), so every chunk and style sheet is
// lowered to what that engine runs. Each page of the application is one HTML entry here.
import react from '@vitejs/plugin-react';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';
import { elementArtwork } from './src/editor/elements/artwork';

const engineTarget = 'chrome102';

const page = (file: string) => fileURLToPath(new URL(file, import.meta.url));
const { version } = JSON.parse(readFileSync(page('./package.json'), 'utf8')) as { version: string };

// The brand images in the page heads carry a version query that changes with the file, so an
// updated icon is never taken from a cache.
const brandVersions = (): Plugin => ({
  name: 'lq-brand-versions',
  transformIndexHtml: (html) =>
    html.replace(/(\/brand\/[\w.-]+\.png)\?v=BRAND/g, (_, file: string) => {
      const bytes = readFileSync(page(`./public${file}`));
      return `${file}?v=${createHash('sha256').update(bytes).digest('hex').slice(0, 10)}`;
    }),
});

// The pages that wait for the interface font before their first render would otherwise ask for it
// only once their code has run and laid out text; a preload fetches it beside the page's scripts.
const preloadInterfaceFont = (): Plugin => ({
  name: 'lq-preload-interface-font',
  transformIndexHtml: {
    order: 'post',
    handler: (html, context) => {
      const font = Object.keys(context.bundle ?? {}).find((file) => /^assets\/inter-latin-wght-normal-[\w-]+\.woff2$/.test(file));
      if (!font || !html.includes('/assets/fontReady-')) return html;
      return [{ tag: 'link', attrs: { rel: 'preload', href: `/${font}`, as: 'font', type: 'font/woff2', crossorigin: '' }, injectTo: 'head' }];
    },
  },
});

// The shared entry's first steps (the theme, the main window shown in its colour) are an entry of
// their own, listed first in the page: they run as soon as their few modules are in, not once the
// interface's modules have all come and run, as they would inside the page's one merged entry.
const windowStart = page('./src/entries/windowStart.ts');
const windowStartFirst = (): Plugin => ({
  name: 'lq-window-start-first',
  transformIndexHtml: {
    order: 'post',
    handler: (html, context) => {
      if (!html.includes('/src/entries/main.tsx') && !html.includes('/assets/main-')) return html;
      const chunk = Object.values(context.bundle ?? {}).find((c) => c.type === 'chunk' && c.isEntry && c.facadeModuleId === windowStart);
      const src = chunk ? `/${chunk.fileName}` : '/src/entries/windowStart.ts';
      return [{ tag: 'script', attrs: { type: 'module', crossorigin: '', src }, injectTo: 'head-prepend' }];
    },
  },
});

// The element catalogue's artwork is drawn here rather than kept as files: served under /elements/
// while developing, written into the build's "elements" folder.
const elementFiles = (): Plugin => {
  let files: Map<string, Uint8Array> | undefined;
  const all = () => (files ??= elementArtwork());
  return {
    name: 'lq-element-artwork',
    configureServer(server) {
      server.middlewares.use('/elements/', (req, res, next) => {
        const name = decodeURIComponent((req.url ?? '').replace(/^\//, '').split('?')[0]!);
        const bytes = all().get(name);
        if (!bytes) return next();
        res.setHeader('Content-Type', name.endsWith('.svg') ? 'image/svg+xml' : 'image/png');
        res.end(bytes);
      });
    },
    generateBundle() {
      for (const [name, bytes] of all()) this.emitFile({ type: 'asset', fileName: `elements/${name}`, source: bytes });
    },
  };
};

export default defineConfig({
  base: '/',
  plugins: [react(), brandVersions(), elementFiles(), preloadInterfaceFont(), windowStartFirst()],
  define: {
    'import.meta.env.VITE_LQ_APP_VERSION': JSON.stringify(version),
  },
  // The native texts are the core's own tables, outside the pages' folder.
  server: { fs: { allow: [page('.'), page('../src/localization/native_strings')] } },
  build: {
    target: engineTarget,
    cssTarget: engineTarget,
    // The engine has native module preloading; the polyfill would only add code to every entry.
    modulePreload: { polyfill: false },
    // The page's policy takes fonts only from the application itself, never from data addresses.
    assetsInlineLimit: (file: string) => (/\.woff2?$/.test(file) ? false : undefined),
    rollupOptions: {
      input: {
        windowStart,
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
