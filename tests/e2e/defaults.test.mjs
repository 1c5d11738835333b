// Start-up with a settings file the store cannot read: the application still starts, with the
// default background. The page recolours the window with its theme once its scripts run, so the
// core's own colour is read from a start whose page runs no script: nothing but the core colours the
// window then. How the windows compose their pages on a display without a graphics card is a
// start-up choice too. Last, a setting the core kept through an abrupt end is put back once in the
// next run: a later page of that run does not put it back over a choice made since.

import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { chooseMenuItem, openMenu, press, startDesktop, waitFor } from './desktop.mjs';

const DEFAULT_BACKGROUND = '#0f1115';

let desktop;

before(async () => {
  desktop = await startDesktop();
  desktop.writeAppFile('window-settings.json', '{"windowBackground": "#336699"');
});

after(async () => {
  await desktop?.stop();
});

/** Ends a running instance and waits until it has gone. */
async function end(app) {
  app.child.kill('SIGTERM');
  await app.exited;
}

test('the core colours the main window with the default background before any page script runs', async () => {
  const app = await desktop.launch({ env: { QTWEBENGINE_CHROMIUM_FLAGS: '--blink-settings=scriptEnabled=false' } });
  const { client } = await desktop.connect(app.port, '/index.html', { bridge: false });
  // The core shows the window once its page has loaded, so no page script is needed for it; a
  // second launch brings it forward.
  const shown = await desktop.mainWindow();
  const second = await desktop.launch({ devtools: false });
  assert.deepEqual(await second.exited, { code: 0, signal: null });
  const id = await desktop.mainWindow();
  assert.equal(id, shown);
  // What the page's style sheet paints is taken away through the inspector, which needs no script.
  const { root } = await client.DOM.getDocument({ depth: 0 });
  for (const selector of ['html', 'body', '#root']) {
    const { nodeId } = await client.DOM.querySelector({ nodeId: root.nodeId, selector });
    await client.DOM.setAttributeValue({ nodeId, name: 'style', value: 'background: transparent !important' });
  }
  const info = desktop.windowInfo(id);
  const centre = () => desktop.pixel(info.x + Math.floor(info.width / 2), info.y + Math.floor(info.height / 2));
  let seen;
  await waitFor(`the colour ${DEFAULT_BACKGROUND}`, () => (seen = centre()) === DEFAULT_BACKGROUND, 10_000, 250).catch(() => {});
  assert.equal(seen, DEFAULT_BACKGROUND);
  await end(app);
});

test('with its page running, the window shows the page background and answers the page', async () => {
  const app = await desktop.launch();
  const page = await desktop.connect(app.port);
  const id = await desktop.mainWindow();
  assert.equal(await desktop.backgroundOf(id, page, DEFAULT_BACKGROUND), DEFAULT_BACKGROUND);
  const answer = await page.evaluate(`window.__LQ_IPC__.invoke('window:title', {})`);
  assert.equal(answer, 'Lumenquill');
  await end(app);
});

/** Processor time (clock ticks) of the threads of `pid` that the software OpenGL rasterises on. */
function softwareOpenGLTicks(pid) {
  let ticks = 0;
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    try {
      if (!readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8').startsWith('llvmpipe')) continue;
      const stat = readFileSync(`/proc/${pid}/task/${task}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // The thread ended while it was read.
    }
  }
  return ticks;
}

// This X server has no graphics card: its only OpenGL is Mesa's software rasteriser, llvmpipe. The
// page engine draws in software there, and the windows show its frames without that OpenGL, unless
// the user chose how Qt composes them (QT_QUICK_BACKEND; "rhi" is Qt's own OpenGL compositing) or
// told the page engine to draw with that OpenGL all the same.
for (const { given, software } of [
  { given: {}, software: true },
  { given: { QT_QUICK_BACKEND: 'rhi' }, software: false },
  { given: { QTWEBENGINE_CHROMIUM_FLAGS: '--ignore-gpu-blocklist' }, software: false },
]) {
  const named = Object.entries(given).map(([name, value]) => `${name}=${value}`).join(' ') || 'nothing';
  test(`given ${named}, the windows compose ${software ? 'in software' : 'through OpenGL'}, and the page's frames reach the screen`, async () => {
    // Two rasteriser threads whatever the core count (on one core llvmpipe draws on the caller's).
    const app = await desktop.launch({ env: { ...given, LP_NUM_THREADS: '2' } });
    try {
      await showsFrames(app, software);
    } finally {
      await end(app);
    }
  });
}

/** Checks what the log and the software OpenGL's threads say of how `app` composes, and that its page's frames reach the screen. */
async function showsFrames(app, software) {
  const page = await desktop.connect(app.port);
  const id = await desktop.mainWindow();
  const log = readFileSync(app.log, 'utf8');
  assert.equal(log.includes('[window] composing windows in software: the OpenGL here is llvmpipe'), software, log);

  // Ten frames, each a new colour over the whole page, then one colour that stays.
  const before = softwareOpenGLTicks(app.child.pid);
  await page.evaluate(`new Promise((resolve) => {
    const cover = document.createElement('div');
    cover.style.cssText = 'position: fixed; inset: 0; z-index: 2147483647';
    document.body.append(cover);
    let count = 0;
    const step = () => {
      count += 1;
      if (count <= 10) {
        cover.style.background = count % 2 ? '#102030' : '#203040';
        requestAnimationFrame(step);
      } else {
        cover.style.background = '#c81e1e';
        resolve(true);
      }
    };
    requestAnimationFrame(step);
  })`);
  const info = desktop.windowInfo(id);
  await waitFor('the last colour on screen', () =>
    desktop.pixel(info.x + Math.floor(info.width / 2), info.y + Math.floor(info.height / 2)) === '#c81e1e', 10_000, 100);
  const spent = softwareOpenGLTicks(app.child.pid) - before;
  // Composed through the software OpenGL, ten full-window frames cost it tens of ticks.
  if (software) assert.ok(spent <= 2, `the software OpenGL took ${spent} ticks for the page's frames`);
  else assert.ok(spent > 10, `the software OpenGL took only ${spent} ticks: the frames did not pass through it`);
}

/** Opens the transcription settings from the File menu; the method checked there, once shown. */
async function transcriptionSettings(page) {
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'settings');
  await press(page, 'the Transcription section', '.lq-settings-sidebar button[data-section="transcription"]');
  return waitFor('the method list', () => page.evaluate(`document.querySelector('input[name="lq-transcription-method"]:checked')?.value ?? null`));
}

async function chooseMethod(page, method) {
  await press(page, `the ${method} row`, `.lq-method[data-method="${method}"] input`);
  await waitFor(`${method} chosen`, () => page.evaluate(`document.querySelector('input[name="lq-transcription-method"]:checked')?.value === ${JSON.stringify(method)}`));
}

/** The transcription method in the core's copy of the page's storage, as on disk. */
function keptMethod() {
  try {
    return JSON.parse(readFileSync(path.join(desktop.appDataDir, 'page-storage.json'), 'utf8'))['lumenquill://app']?.ve_transcription_provider;
  } catch {
    return undefined;
  }
}

test('a method kept through an abrupt end is put back once: a later page of the next run leaves the one chosen since', async () => {
  let app = await desktop.launch();
  let page = await desktop.connect(app.port);
  assert.equal(await transcriptionSettings(page), 'local');
  await chooseMethod(page, 'scribe');
  await waitFor('scribe kept by the core', () => keptMethod() === 'scribe', 5_000);
  // Ended at once, as by a crash: well before the page engine writes its storage to disk.
  process.kill(app.child.pid, 'SIGKILL');
  await app.exited;

  app = await desktop.launch();
  page = await desktop.connect(app.port);
  assert.equal(await transcriptionSettings(page), 'scribe');
  await chooseMethod(page, 'local');
  await waitFor('local kept by the core', () => keptMethod() === 'local', 5_000);
  // A page that starts while the first one puts the copy back finds the storage without the mark the
  // first leaves of its run; taking the mark away gives the next page the same view.
  await page.evaluate(`localStorage.removeItem('__lq_kept_run'), true`);
  await page.evaluate('location.reload(), true');
  await waitFor('the page again', () => page.evaluate(`document.readyState === 'complete' && typeof window.__LQ_IPC__ === 'object'`), 30_000);
  assert.equal(await transcriptionSettings(page), 'local');
  assert.equal(await page.evaluate(`localStorage.getItem('ve_transcription_provider')`), 'local');
  assert.equal(keptMethod(), 'local');
  await end(app);
});
