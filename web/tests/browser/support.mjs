// What the browser tests share: the built pages (the CMake build's dist, or a fresh build of our own),
// a loopback static server for them, and a headless Chromium with a fresh profile.

import { createServer } from 'node:http';
import { existsSync, rmSync } from 'node:fs';
import { mkdtemp, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

export const webDir = fileURLToPath(new URL('../..', import.meta.url));

const chromiumPath = process.env.LQ_CHROMIUM ?? '/usr/bin/chromium';

let builtDist;

/** The folder of the built pages: $LQ_WEB_DIST_DIR when set (the CMake build), else a build of our own. */
export async function distDir() {
  const fromBuild = process.env.LQ_WEB_DIST_DIR;
  if (fromBuild) {
    if (!existsSync(join(fromBuild, 'index.html'))) {
      throw new Error(`LQ_WEB_DIST_DIR=${fromBuild} holds no index.html: build the target lq_web_dist first`);
    }
    return fromBuild;
  }
  if (!builtDist) {
    const outDir = await mkdtemp(join(tmpdir(), 'lq-web-dist-'));
    const { build } = await import('vite');
    await build({ root: webDir, logLevel: 'warn', build: { outDir, emptyOutDir: true } });
    process.on('exit', () => rmSync(outDir, { recursive: true, force: true }));
    builtDist = outDir;
  }
  return builtDist;
}

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
};

/** Serves `root` on 127.0.0.1 at a free port; `headers` go on every answer. */
export async function serveStatic(root, headers = {}) {
  const base = resolve(root);
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://127.0.0.1').pathname);
    const file = resolve(base, `.${path === '/' ? '/index.html' : path}`);
    try {
      if (!file.startsWith(base + sep) || !(await stat(file)).isFile()) throw new Error('not a file');
      const body = await readFile(file);
      response.writeHead(200, {
        'content-type': contentTypes[extname(file)] ?? 'application/octet-stream',
        ...headers,
      });
      response.end(body);
    } catch {
      response.writeHead(404, { 'content-type': 'text/plain' });
      response.end('not found');
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((done) => server.close(done)),
  };
}

/**
 * Debian's Chromium, headless, with a profile folder of its own that `close` removes; `extraArgs`
 * go on its command line.
 */
export async function launchChromium(extraArgs = []) {
  const { chromium } = await import('playwright-core');
  const profile = await mkdtemp(join(tmpdir(), 'lq-chromium-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      ...extraArgs,
    ],
  });
  return {
    context,
    close: async () => {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

/**
 * Some page modules bundled on their own from the sources (`entries`: a name for each file under web/),
 * served with a page that gathers their exports into `window[global]`, and open in a fresh Chromium.
 * `head` goes before the modules (styles the code relies on); `chromiumArgs` go on Chromium's
 * command line. `close` ends it all.
 */
export async function openModules(entries, global, head = '', { chromiumArgs = [] } = {}) {
  const folder = await mkdtemp(join(tmpdir(), `lq-${global}-`));
  const { build } = await import('vite');
  await build({
    root: webDir,
    configFile: false,
    logLevel: 'warn',
    define: { 'process.env.NODE_ENV': '"production"' },
    build: {
      outDir: folder,
      emptyOutDir: false,
      lib: {
        entry: Object.fromEntries(Object.entries(entries).map(([name, file]) => [name, join(webDir, file)])),
        formats: ['es'],
        fileName: (_format, name) => `${name}.js`,
      },
    },
  });
  const names = Object.keys(entries);
  await writeFile(
    join(folder, 'index.html'),
    `<!doctype html>${head}<script type="module">` +
      names.map((name, i) => `import * as m${i} from "./${name}.js";`).join('') +
      `window[${JSON.stringify(global)}] = Object.assign({}, ${names.map((_, i) => `m${i}`).join(', ')});</script>`,
  );
  const server = await serveStatic(folder);
  const browser = await launchChromium(chromiumArgs);
  const page = await browser.context.newPage();
  await page.goto(`${server.url}/index.html`);
  await page.waitForFunction((name) => window[name] !== undefined, global);
  return {
    page,
    close: async () => {
      await browser.close();
      await server.close();
      await rm(folder, { recursive: true, force: true });
    },
  };
}

/**
 * A bridge in the shape the shell's bootstrap installs, for `page.addInitScript`: it answers the
 * window, web view and store operations and the commands of `answers`, records every call in
 * window.__lqCalls and refuses any other command. With `storage`, the origin's local storage starts
 * from those entries once per test; later pages of the test join what is there. It runs inside the
 * page, so it may use nothing from this module.
 */
export function installFakeBridge({ label, answers = {}, storage }) {
  if (storage && !sessionStorage.getItem('lq-test-started')) {
    localStorage.clear();
    for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
  }
  if (storage) sessionStorage.setItem('lq-test-started', '1');
  let nextCallback = 1;
  const calls = [];
  window.__lqCalls = calls;
  const known = { 'store:load': 1, 'store:get': [null, false], 'window:is_maximized': false, ...answers };
  window.__LQ_IPC__ = {
    label,
    platform: 'linux',
    localFileBase: 'http://127.0.0.1:9/local-file/',
    invoke: (command, args) => {
      calls.push({ command, args });
      if (command in known) return Promise.resolve(known[command]);
      if (/^(window|webview|store|event):/.test(command)) return Promise.resolve(null);
      return Promise.reject(`Command ${command} not found`);
    },
    registerCallback: () => nextCallback++,
    unregisterCallback: () => {},
  };
}

/** The built pages served as the shell serves them (scripts only from their own origin) and a
 * Chromium to open them in; `close` stops both. */
export async function startPages() {
  const server = await serveStatic(await distDir(), {
    'content-security-policy': "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'",
  });
  const browser = await launchChromium();
  return {
    server,
    browser,
    close: async () => {
      await browser.close();
      await server.close();
    },
  };
}
