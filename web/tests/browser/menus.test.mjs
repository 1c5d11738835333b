// The title bar's menus, the settings reset and the shortcuts in a real Chromium: the built main
// page with a bridge in the shape the desktop shell installs, driven by real key and pointer input.

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { installFakeBridge, startPages } from './support.mjs';

// The window, store and settings commands the frame asks for, besides the bridge's own answers.
function frameAnswers(windows) {
  return {
    'store:delete': true,
    'window:get_all_windows': windows,
    get_minimize_to_tray: true,
    set_minimize_to_tray: null,
    usage_stats_settings: { enabled: false, firstLaunchMs: 0, installedBeforeStats: false },
    usage_stats_set_enabled: null,
    sync_native_language: null,
    delete_service_key: null,
  };
}

describe('the menus and settings in Chromium', () => {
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

  async function open({ label = 'main', windows = ['main'], storage = {}, page: pageName = 'index.html' } = {}) {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1100, height: 700 });
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.addInitScript(installFakeBridge, { label, answers: frameAnswers(windows), storage });
    await page.goto(`${server.url}/${pageName}`);
    await page.locator('#root > .lq-app').waitFor({ state: 'attached', timeout: 10_000 });
    return { page, problems };
  }

  const trigger = (page, id) => page.locator(`[data-menu-trigger="${id}"]`);
  const openMenu = (page) => page.locator('[role="menu"][data-state="open"]');
  // The menus move the focus a moment after the key press.
  const expectFocus = (page, id) =>
    page.waitForFunction((want) => document.activeElement?.getAttribute('data-item-id') === want, id, { timeout: 5000 });
  const openMenuId = (page) => openMenu(page).getAttribute('data-menu-id');

  it('opens, switches and closes menus with the pointer', async () => {
    const { page, problems } = await open();
    await trigger(page, 'file').click();
    assert.equal(await openMenuId(page), 'file');
    // The menu slides into its place as it opens: measure it once it stands there.
    await openMenu(page).evaluate((menu) => Promise.all(menu.getAnimations().map((motion) => motion.finished)));
    const box = await openMenu(page).boundingBox();
    const triggerBox = await trigger(page, 'file').boundingBox();
    assert.ok(Math.abs(box.x - triggerBox.x) <= 1, `menu left ${box.x}, trigger left ${triggerBox.x}`);
    assert.ok(Math.abs(box.y - (triggerBox.y + triggerBox.height + 4)) <= 1, `menu top ${box.y}`);

    await trigger(page, 'edit').hover();
    await page.waitForFunction(() => document.querySelector('[role="menu"][data-state="open"]')?.dataset.menuId === 'edit');
    await trigger(page, 'edit').click();
    await openMenu(page).waitFor({ state: 'detached' });

    await trigger(page, 'help').click();
    await page.mouse.click(600, 500);
    await openMenu(page).waitFor({ state: 'detached' });
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('moves with the arrow keys between enabled items and between menus, and Escape goes back to the trigger', async () => {
    const { page } = await open();
    await trigger(page, 'file').focus();
    await page.keyboard.press('Enter');
    await openMenu(page).waitFor();
    await expectFocus(page, 'new-project');
    // Without an open project the items up to Settings are disabled and are passed over, except
    // the package import, which needs only the project list.
    await page.keyboard.press('ArrowDown');
    await expectFocus(page, 'import-project');
    await page.keyboard.press('ArrowDown');
    await expectFocus(page, 'settings');
    await page.keyboard.press('ArrowDown');
    await expectFocus(page, 'quit-lumenquill');
    await page.keyboard.press('ArrowDown');
    await expectFocus(page, 'new-project');

    await page.keyboard.press('ArrowLeft');
    await page.waitForFunction(() => document.querySelector('[role="menu"][data-state="open"]')?.dataset.menuId === 'help');
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => document.querySelector('[role="menu"][data-state="open"]')?.dataset.menuId === 'file');

    await page.keyboard.press('Escape');
    await openMenu(page).waitFor({ state: 'detached' });
    // The focus goes back once the menu has gone, a task later.
    await page.waitForFunction(() => document.activeElement instanceof HTMLElement && document.activeElement.dataset.menuTrigger === 'file', null, { timeout: 5000 });
    await page.close();
  });

  it('shows a rebound key beside its item, and a chosen item opens its dialog', async () => {
    const { page } = await open({ storage: { ve_keyboard_shortcuts: JSON.stringify({ settings: ['Ctrl+U'] }) } });
    await trigger(page, 'file').click();
    const settings = page.locator('[data-item-id="settings"]');
    assert.equal(await settings.locator('.lq-menu-shortcut').textContent(), 'Ctrl+U');
    assert.equal(await page.locator('[data-item-id="new-project"] .lq-menu-shortcut').textContent(), 'Ctrl+N');
    // A disabled item cannot be chosen.
    await page.locator('[data-item-id="save"]').click({ force: true });
    assert.equal(await openMenuId(page), 'file');
    await settings.click();
    await page.getByRole('dialog', { name: 'App settings' }).waitFor();
    assert.equal(await openMenu(page).count(), 0);
    await page.keyboard.press('Escape');
    await page.getByRole('dialog', { name: 'App settings' }).waitFor({ state: 'detached' });

    // The rebound key opens settings too, and F1 the shortcuts dialog.
    await page.keyboard.press('Control+U');
    await page.getByRole('dialog', { name: 'App settings' }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('dialog', { name: 'App settings' }).waitFor({ state: 'detached' });
    await page.keyboard.press('F1');
    await page.getByRole('dialog', { name: 'Keyboard shortcuts' }).waitFor();
    await page.close();
  });

  it('rebinds a shortcut in the shortcuts dialog and the menu follows', async () => {
    const { page } = await open();
    await page.keyboard.press('F1');
    const dialog = page.getByRole('dialog', { name: 'Keyboard shortcuts' });
    await dialog.waitFor();
    await dialog.getByRole('button', { name: 'Change the keys of Undo' }).click();
    await dialog.getByText('Press keys…').waitFor();
    await page.keyboard.press('Control+U');
    assert.equal(await dialog.locator('[data-shortcut="undo"] .lq-chip').textContent(), 'Changed');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await trigger(page, 'edit').click();
    assert.equal(await page.locator('[data-item-id="undo"] .lq-menu-shortcut').textContent(), 'Ctrl+U');
    assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('ve_keyboard_shortcuts'))), { undo: ['Ctrl+U'] });
    await page.close();
  });

  async function resetFromSettings(page) {
    await trigger(page, 'file').click();
    await page.locator('[data-item-id="settings"]').click();
    const dialog = page.getByRole('dialog', { name: 'App settings' });
    await dialog.getByRole('button', { name: 'Reset all settings…' }).click();
    await dialog.getByRole('button', { name: 'Reset all settings', exact: true }).click();
    return dialog;
  }

  it('resets every window to the defaults', async () => {
    const storage = {
      ve_appearance: 'light',
      ve_keyboard_shortcuts: JSON.stringify({ settings: ['Ctrl+U'] }),
      ve_last_project: 'kept',
    };
    const main = await open({ storage });
    const other = await open({ storage: null, label: 'recorder-bar-test', page: 'recorder.html' });
    assert.equal(await other.page.evaluate(() => document.documentElement.dataset.theme), 'light');

    const dialog = await resetFromSettings(main.page);
    await dialog.getByText('All settings have been restored to their defaults.', { exact: false }).waitFor();
    assert.equal(await main.page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    await other.page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
    assert.equal(await main.page.evaluate(() => localStorage.getItem('ve_last_project')), 'kept');
    assert.equal(await main.page.evaluate(() => localStorage.getItem('ve_keyboard_shortcuts')), null);
    const calls = await main.page.evaluate(() => window.__lqCalls.map((c) => [c.command, c.args?.enabled]));
    assert.ok(calls.some(([c, enabled]) => c === 'set_minimize_to_tray' && enabled === false));
    assert.ok(calls.some(([c, enabled]) => c === 'usage_stats_set_enabled' && enabled === true));
    // The transcription services' keys leave the credential store too.
    const keys = await main.page.evaluate(() => window.__lqCalls.filter((c) => c.command === 'delete_service_key').map((c) => c.args.provider));
    assert.deepEqual(keys.sort(), ['gemini', 'mai', 'scribe']);
    // The remounted switches read the core again.
    assert.equal(calls.filter(([c]) => c === 'get_minimize_to_tray').length, 2);
    await main.page.close();
    await other.page.close();
  });

  it('refuses the reset while the recorder window exists, and changes nothing', async () => {
    const { page } = await open({ windows: ['main', 'recorder'], storage: { ve_appearance: 'light' } });
    const dialog = await resetFromSettings(page);
    await dialog.getByText('Close the recorder and any recording dialogs, then try again.', { exact: false }).waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('ve_appearance')), 'light');
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
    const calls = await page.evaluate(() => window.__lqCalls.map((c) => c.command));
    assert.ok(!calls.includes('set_minimize_to_tray'));
    await page.close();
  });
});
