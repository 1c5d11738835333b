// Builds the pages for the embedded browser engine (Chromium 102), so every chunk and style sheet is
// lowered to what that engine runs. Each page of the application is one HTML entry here.
import react from '@vitejs/plugin-react';
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { OutputChunk } from 'rollup';
import { defineConfig, type Plugin } from 'vite';
import { elementArtwork } from './src/editor/elements/artwork';
import { INTERFACE_PRELOADS_ID } from './src/shell/interfacePreloads';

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

// The pages of the shared entry wait for the interface font before their first render, and would
// ask for it only once their code has run and laid out text; a preload fetches it beside their
// scripts.
const preloadInterfaceFont = (): Plugin => ({
  name: 'lq-preload-interface-font',
  transformIndexHtml: {
    order: 'post',
    handler: (html, context) => {
      const font = Object.keys(context.bundle ?? {}).find((file) => /^assets\/inter-latin-wght-normal-[\w-]+\.woff2$/.test(file));
      if (!font || !html.includes('/assets/main-')) return html;
      return [{ tag: 'link', attrs: { rel: 'preload', href: `/${font}`, as: 'font', type: 'font/woff2', crossorigin: '' }, injectTo: 'head' }];
    },
  },
});

// The main window fetches its interface (entries/interface.tsx) only once it has drawn its start
// status; the interface then asks for the modules of the frame and the home, and those for theirs.
// Preloads of all of them wait in an inert template of the page's head, which the entry puts into
// the head once the window has been shown (shell/interfacePreloads.ts): their bytes
// come in while the first frame is drawn, and each import finds them waiting. Asked for by the
// head itself, they held back the requests of the first frame. A script preload only fetches: a
// module preload would compile each as it came in, ahead of that frame.
const preloadMainInterface = (): Plugin => ({
  name: 'lq-preload-main-interface',
  transformIndexHtml: {
    order: 'post',
    handler: (html, context) => {
      const bundle = context.bundle;
      if (!bundle || !context.filename.endsWith('/index.html')) return html;
      const chunks = Object.values(bundle).filter((item): item is OutputChunk => item.type === 'chunk');
      const face = chunks.find((chunk) => chunk.moduleIds.some((id) => id.endsWith('/src/entries/interface.tsx')));
      if (!face) return html;
      const withImports = (files: readonly string[], into = new Set<string>()): Set<string> => {
        for (const file of files) {
          const chunk = bundle[file];
          if (into.has(file) || chunk?.type !== 'chunk') continue;
          into.add(file);
          withImports(chunk.imports, into);
        }
        return into;
      };
      // What the page's own script tags load already.
      const loaded = withImports(chunks.filter((chunk) => html.includes(`src="/${chunk.fileName}"`)).map((chunk) => chunk.fileName));
      const scripts = [...withImports([face.fileName, ...face.dynamicImports])].filter((file) => !loaded.has(file));
      const sheets = [...new Set(scripts.flatMap((file) => [...((bundle[file] as OutputChunk).viteMetadata?.importedCss ?? [])]))];
      // Attributes as the chunks' own loader asks for them, so that its requests take these.
      const preload = (file: string, as: string) => ({ tag: 'link', attrs: { rel: 'preload', as, crossorigin: '', href: `/${file}` } });
      const links = [...scripts.map((file) => preload(file, 'script')), ...sheets.filter((file) => !html.includes(`/${file}`)).map((file) => preload(file, 'style'))];
      return [{ tag: 'template', attrs: { id: INTERFACE_PRELOADS_ID }, children: links, injectTo: 'head' }];
    },
  },
});

// The main window's start status in every language (projects "loading.opening"), read from the
// dictionaries as the pages are built: the page puts it into its first frame before its texts load.
const startStatusModule = 'virtual:lq-start-status';
const startStatusTexts = (): Plugin => ({
  name: 'lq-start-status',
  resolveId: (id) => (id === startStatusModule ? `\0${startStatusModule}` : undefined),
  load(id) {
    if (id !== `\0${startStatusModule}`) return undefined;
    const locales = page('./src/locales');
    const texts: Record<string, string> = {};
    for (const language of readdirSync(locales, { withFileTypes: true }).filter((e) => e.isDirectory()).map((e) => e.name)) {
      const file = `${locales}/${language}/projects.json`;
      this.addWatchFile(file);
      const text = (JSON.parse(readFileSync(file, 'utf8')) as { loading?: { opening?: unknown } }).loading?.opening;
      if (typeof text === 'string') texts[language] = text;
    }
    return `export const startStatusTexts = ${JSON.stringify(texts)};`;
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
  plugins: [react(), brandVersions(), elementFiles(), preloadInterfaceFont(), preloadMainInterface(), startStatusTexts()],
  define: {
    'import.meta.env.VITE_LQ_APP_VERSION': JSON.stringify(version),
  },
  // Chunks written in ASCII alone (other characters as escapes): one character outside it, as in
  // the texts, made the engine decode the whole chunk to two-byte text and scan it that way at every
  // function it compiled, a few milliseconds of each start.
  esbuild: { charset: 'ascii' },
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
