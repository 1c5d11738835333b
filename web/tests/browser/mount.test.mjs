// The built main page mounts its React root in a real Chromium, served the way the shell serves it:
// scripts only from the page's own origin (no inline script may be needed), with the bridge either
// injected before any page script (the desktop shell) or absent (a plain browser).

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { distDir, launchChromium, serveStatic } from './support.mjs';

// A minimal bridge in the shape the shell's bootstrap installs; it serves no command.
function installBridge(label) {
  let nextCallback = 1;
  window.__LQ_IPC__ = {
    label,
    platform: 'linux',
    localFileBase: 'http://127.0.0.1:9/local-file/',
    invoke: (command) => Promise.reject(`Command ${command} not found`),
    registerCallback: () => nextCallback++,
    unregisterCallback: () => {},
  };
}

describe('index.html in Chromium', () => {
  let server;
  let browser;

  before(async () => {
    server = await serveStatic(await distDir(), {
      'content-security-policy': "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'",
    });
    browser = await launchChromium();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  for (const { name, label, expected } of [
    { name: 'inside the desktop shell', label: 'main', expected: 'main' },
    { name: 'in a plain browser', label: null, expected: 'browser' },
  ]) {
    it(`mounts #root ${name}`, async () => {
      const page = await browser.context.newPage();
      const problems = [];
      page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
      page.on('console', (message) => {
        // A failed load is reported below with its address.
        if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) {
          problems.push(`console error: ${message.text()}`);
        }
      });
      page.on('response', (r) => {
        // The browser asks for /favicon.ico by itself; the page never names it.
        if (r.status() >= 400 && new URL(r.url()).pathname !== '/favicon.ico') {
          problems.push(`${r.status()} for ${r.url()}`);
        }
      });
      if (label) await page.addInitScript(installBridge, label);

      const response = await page.goto(`${server.url}/index.html`);
      assert.equal(response?.status(), 200);
      const app = page.locator('#root > .app');
      await app.waitFor({ state: 'attached', timeout: 10_000 });

      assert.equal(await app.getAttribute('data-window'), expected);
      assert.equal(await page.title(), 'Lumenquill');
      assert.deepEqual(problems, []);
      await page.close();
    });
  }
});
