// The built pages mount in a real Chromium, served the way the shell serves them: scripts only from
// the page's own origin (no inline script may be needed), with the bridge either injected before
// any page script (the desktop shell) or absent (a plain browser).

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { installFakeBridge, startPages } from './support.mjs';

describe('the pages in Chromium', () => {
  let pages;
  let server;
  let browser;

  before(async () => {
    pages = await startPages();
    ({ server, browser } = pages);
  });
  after(async () => {
    await pages?.close();
  });

  async function open(pageName, label) {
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
    if (label) await page.addInitScript(installFakeBridge, { label });
    const response = await page.goto(`${server.url}/${pageName}`);
    assert.equal(response?.status(), 200);
    return { page, problems };
  }

  for (const { name, page: pageName, label } of [
    { name: 'index.html in a plain browser', page: 'index.html', label: null },
    { name: 'index.html in the main window', page: 'index.html', label: 'main' },
    { name: 'recorder.html in a window of another label', page: 'recorder.html', label: 'recorder-bar-test' },
  ]) {
    it(`mounts the App from ${name}`, async () => {
      const { page, problems } = await open(pageName, label);
      await page.locator('#root > .lq-app').waitFor({ state: 'attached', timeout: 10_000 });
      assert.equal(await page.title(), 'Lumenquill');
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  it('reveals the main window in the theme background it has read, and stores that colour', async () => {
    const { page } = await open('index.html', 'main');
    await page.locator('#root > .lq-app').waitFor({ state: 'attached', timeout: 10_000 });
    const calls = await page.evaluate(() => window.__lqCalls);
    const windowSteps = calls.filter((c) => /^(window|webview):/.test(c.command) && c.command !== 'window:is_maximized');
    assert.deepEqual(
      windowSteps.map((c) => [c.command, c.args.color]),
      [
        ['window:is_visible', undefined],
        ['window:set_background_color', '#0f1115'],
        ['webview:set_webview_background_color', '#0f1115'],
        ['window:show', undefined],
        ['window:set_focus', undefined],
      ],
    );
    const stored = calls.filter((c) => c.command === 'store:set').map((c) => c.args);
    assert.deepEqual(stored, [{ rid: 1, key: 'windowBackground', value: '#0f1115' }]);
    assert.ok(calls.some((c) => c.command === 'store:save'));
    await page.close();
  });

  it('answers a key pressed in the main window before its frame has come', async () => {
    const page = await browser.context.newPage();
    await page.addInitScript(installFakeBridge, { label: 'main' });
    // The page's scripts have run by then, but the frame comes only once the page has loaded.
    await page.addInitScript(() =>
      document.addEventListener('DOMContentLoaded', () => {
        window.__frameAtPress = document.querySelector('#root .lq-app:not(.lq-app-loading)') !== null;
        window.dispatchEvent(new KeyboardEvent('keydown', { key: 'F1', bubbles: true, cancelable: true }));
      }),
    );
    await page.goto(`${server.url}/index.html`);
    await page.getByRole('dialog', { name: 'Keyboard shortcuts' }).waitFor({ timeout: 10_000 });
    assert.equal(await page.evaluate(() => window.__frameAtPress), false);
    await page.close();
  });

  it('mounts the settings card in the recorder-settings window, which asks the bar for its state and draws nothing until it is open', async () => {
    const { page, problems } = await open('recorder.html', 'recorder-settings');
    await page.waitForFunction(() =>
      window.__lqCalls.some((c) => c.command === 'event:emit_to' && c.args.event === 'recorder-settings-action' && c.args.payload?.action === 'ready'),
    );
    const ready = await page.evaluate(() => window.__lqCalls.filter((c) => c.command === 'event:emit_to').map((c) => c.args.target));
    assert.deepEqual([...new Set(ready)], ['recorder']);
    assert.equal(await page.locator('#root [role="dialog"]').count(), 0);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('gives the small pages their native window titles', async () => {
    for (const [file, title] of [
      ['recording-countdown.html', 'Recording countdown'],
      ['recording-display.html', 'Recording this display'],
      ['draw-overlay.html', 'Draw on screen'],
      ['draw-hint.html', 'Drawing'],
    ]) {
      const { page } = await open(file, 'draw-overlay');
      await page.waitForFunction(() => document.readyState === 'complete');
      assert.equal(await page.title(), title, file);
      await page.close();
    }
  });
});
