// A private desktop for end-to-end runs of the real application: an X server on a free display
// (Xvfb picks it), a D-Bus session, the openbox window manager, and lumen_quill with its own
// XDG data, cache, config and runtime folders and its DevTools port on loopback. Every process is
// started in a process group of its own and the whole group is killed when the desktop stops, when
// the test process exits, and when it is interrupted.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, openSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

export { makeCertificates, serverRequests, startHttpsServer, testServicesEnv } from './test_services.mjs';

const webDir = process.env.LQ_WEB_DIR ?? path.resolve(import.meta.dirname, '../../web');
const require = createRequire(path.join(webDir, 'package.json'));
const CDP = require('chrome-remote-interface');

export const APP_ID = 'com.harrowmint.lumenquill';
export const appPath = process.env.LQ_APP ?? path.resolve(import.meta.dirname, '../../build/src/lumen_quill');

const groups = new Set();

function killGroup(pid, signal) {
  try {
    process.kill(-pid, signal);
  } catch {
    // already gone
  }
}

function killAllNow() {
  for (const pid of groups) killGroup(pid, 'SIGKILL');
  groups.clear();
}

process.on('exit', killAllNow);
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    killAllNow();
    process.exit(1);
  });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * What `promise` gives, or what `late()` gives (or throws) once `ms` pass first. The timer is
 * cleared as soon as either comes: a pending timer keeps node's event loop alive, so a race against
 * a bare sleep held a finished suite's process open for the rest of its wait.
 */
export async function within(promise, ms, late) {
  let timer;
  const timeout = new Promise((resolve) => {
    timer = setTimeout(resolve, ms);
  });
  try {
    return await Promise.race([promise, timeout.then(late)]);
  } finally {
    clearTimeout(timer);
  }
}

/** How the application `app` (from `launch`) ended, or undefined while it runs. */
export const endedNow = (app) => Promise.race([app.exited, sleep(0).then(() => undefined)]);

/** Runs a core command from the page as the page would; resolves to {ok, value} or {ok, error}. */
export const invokeIn = (page, command, args = {}) =>
  page.evaluate(
    `window.__LQ_IPC__.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)})
       .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }))`,
  );

/**
 * Keeps every payload of the core's `names` events that reach `page`, in arrival order; the returned
 * function reads those of one event.
 */
export async function recordEvents(page, names) {
  await page.evaluate(`(async () => {
    const ipc = window.__LQ_IPC__;
    window.__recordedEvents ??= [];
    for (const event of ${JSON.stringify(names)}) {
      const handler = ipc.registerCallback((message) => window.__recordedEvents.push(message));
      await ipc.invoke('event:listen', { event, handler });
    }
  })()`);
  return (name) =>
    page.evaluate(`window.__recordedEvents.filter((e) => e.event === ${JSON.stringify(name)}).map((e) => e.payload)`);
}

/**
 * A screen take of the `region` ({x, y, width, height}) of `display` into `outputPath`, as the
 * recorder's builders write an x11grab take.
 */
export const screenTakeRequest = (display, outputPath, region = { x: 0, y: 0, width: 320, height: 240 }) => ({
  outputPath,
  usageMode: 'screen',
  ffmpegArgs: ['-hide_banner', '-nostats', '-loglevel', 'info', '-progress', 'pipe:1', '-n',
    '-f', 'x11grab', '-framerate', '30', '-video_size', `${region.width}x${region.height}`,
    '-i', `${display}+${region.x},${region.y}`,
    '-filter_complex', '[0:v]setpts=PTS+0*if(eq(N\\,0)\\,print(9090909)\\,0),fps=30,format=yuv420p[v]',
    '-map', '[v]', '-c:v', 'libx264', '-preset', 'ultrafast', '-f', 'matroska', outputPath],
});

/**
 * Opens the title bar's menu `id` as a press on its trigger does; its items as
 * {id, label, disabled, title}.
 */
export async function openMenu(page, id) {
  // The menu bar loads after the frame's first paint.
  await waitFor(`the ${id} menu's trigger`, () =>
    page.evaluate(`(() => {
      const trigger = document.querySelector('[data-menu-trigger="${id}"]');
      if (!trigger) return false;
      if (document.querySelector('[data-menu-id="${id}"]')) return true;
      const other = document.querySelector('[data-menu-id]');
      if (other) {
        other.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
        return false;
      }
      trigger.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, pointerType: 'mouse' }));
      return true;
    })()`),
  );
  return waitFor(`the ${id} menu`, () =>
    page.evaluate(`(() => {
      const menu = document.querySelector('[data-menu-id="${id}"]');
      if (!menu) return false;
      return [...menu.querySelectorAll('[data-item-id]')].map((item) => ({
        id: item.dataset.itemId,
        label: item.querySelector('.lq-menu-label')?.textContent ?? '',
        disabled: item.hasAttribute('data-disabled'),
        title: item.getAttribute('title'),
      }));
    })()`),
  );
}

/** Chooses the item `itemId` of the open menu, as a click on it does. */
export const chooseMenuItem = (page, itemId) =>
  page.evaluate(`(() => {
    document.querySelector('[data-menu-id] [data-item-id="${itemId}"]').click();
    return true;
  })()`);

/** Polls `probe` until it returns a value other than undefined/false, or fails after `timeoutMs`. */
export async function waitFor(what, probe, timeoutMs = 30_000, everyMs = 100) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value !== undefined && value !== false && value !== null) return value;
    } catch (error) {
      lastError = error;
    }
    await sleep(everyMs);
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`);
}

/** The centre of the first element matching `selector` whose text, label or title is `text` (any
 * element when it is left out), in page pixels; null while there is none or it is disabled, and with
 * `reached`, while a press there would land on something else. */
export const centreOf = (page, selector, text, { reached = false } = {}) =>
  page.evaluate(`(() => {
    const wanted = ${JSON.stringify(text ?? null)};
    const centre = (e) => {
      const box = e.getBoundingClientRect();
      return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    };
    const reaches = (e) => {
      const { x, y } = centre(e);
      return e.contains(document.elementFromPoint(x, y));
    };
    // A panel kept mounted while hidden has the same elements as the shown one: the shown one counts.
    const element = [...document.querySelectorAll(${JSON.stringify(selector)})].find(
      (e) => (wanted === null || e.textContent.trim() === wanted || e.getAttribute('aria-label') === wanted || e.title === wanted) &&
        (!${reached} || reaches(e)));
    return !element || element.disabled ? null : centre(element);
  })()`);

/**
 * Where the transcript editor draws word `index`: its left and right edges and its middle line, in
 * page pixels; null while it is not laid out or `index` names no word. A paragraph holds the index of
 * its first word and each word its offset from it.
 */
export const transcriptWordBox = async (page, index) =>
  !Number.isInteger(index)
    ? null
    : page.evaluate(`(() => {
    const word = [...document.querySelectorAll('.docEditor .docPara')]
      .map((p) => p.querySelector('[data-word="' + (${index} - Number(p.getAttribute('data-first'))) + '"]'))
      .find(Boolean);
    const box = word?.getBoundingClientRect();
    return box && box.width > 0 ? { left: box.left, right: box.right, y: box.top + box.height / 2 } : null;
  })()`);

/** A page expression for the index of the transcript word the element expression `element` names, or null. */
export const transcriptWordIndex = (element) =>
  `((w) => (w ? Number(w.closest('.docPara').getAttribute('data-first')) + Number(w.getAttribute('data-word')) : null))(${element})`;

/**
 * A point inside the element that `selector` names where a press reaches that element: the editor's
 * notices stand at the bottom centre of the window, over the lower timeline rows, and a press on
 * one of them goes to the notice, as it would for a user. The stack grows upwards as notices come,
 * so a point beside the stack's column is taken first, as no later notice can cover it; only where
 * the element has none is a point inside the column taken that no notice covers now. Points are
 * tried from `fromX` px into the element rightwards, along its middle row first, then nearer its top
 * and bottom.
 */
export const uncoveredPoint = (page, selector, fromX = 10) =>
  waitFor(`an uncovered point on ${selector}`, () =>
    page.evaluate(`(() => {
      const element = document.querySelector(${JSON.stringify(selector)});
      if (!element) return null;
      const r = element.getBoundingClientRect();
      const column = document.querySelector('.lq-snackbars')?.getBoundingClientRect();
      const besideNotices = (x) => !column || x < column.left || x > column.right;
      const candidates = [];
      for (const y of [0.5, 0.25, 0.75].map((f) => r.top + r.height * f)) {
        for (let x = r.left + Math.min(${fromX}, r.width / 2); x < r.right; x += 12) candidates.push({ x, y });
      }
      const reaches = ({ x, y }) => {
        const hit = document.elementFromPoint(x, y);
        return hit !== null && element.contains(hit);
      };
      return candidates.find((p) => besideNotices(p.x) && reaches(p)) ?? candidates.find(reaches) ?? null;
    })()`),
  );

/**
 * A real pointer click on that element, once it is there and enabled: the pointer goes to its centre
 * first, as a user's does (some tools show only under the pointer), and presses only once the centre
 * reaches the element: a notice, a menu or content still settling over it would take the press, as
 * it would a user's.
 */
export async function press(page, what, selector, text) {
  const move = ({ x, y }) => page.client.Input.dispatchMouseEvent({ type: 'mouseMoved', x, y, button: 'none', buttons: 0 });
  const { x, y } = await waitFor(what, async () => {
    const at = await centreOf(page, selector, text);
    if (at) await move(at);
    return at && centreOf(page, selector, text, { reached: true });
  }, 20_000).catch(async (error) => {
    const at = await centreOf(page, selector, text);
    const over = at && (await page.evaluate(`document.elementFromPoint(${at.x}, ${at.y})?.outerHTML.slice(0, 160) ?? 'nothing'`));
    throw new Error(at ? `${error.message}: at its centre (${at.x}, ${at.y}) lies ${over}` : error.message);
  });
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
    await page.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
  }
}

/** A double click at `at` with the left button, as the pointer sends it: a move there, then two clicks. */
export async function doubleClick(page, at) {
  await page.client.Input.dispatchMouseEvent({ type: 'mouseMoved', ...at, button: 'none', buttons: 0 });
  for (const clickCount of [1, 2]) {
    await page.client.Input.dispatchMouseEvent({ type: 'mousePressed', ...at, button: 'left', buttons: 1, clickCount });
    await page.client.Input.dispatchMouseEvent({ type: 'mouseReleased', ...at, button: 'left', buttons: 0, clickCount });
  }
}

/**
 * Presses an element once it stands still: a dialog that is still sliding in would move it from under
 * a press aimed at where it was a frame before (on a loaded machine an entrance lasts many frames).
 */
export async function pressSteady(page, what, selector, text) {
  let last = null;
  await waitFor(`${what}, standing still`, async () => {
    const at = await centreOf(page, selector, text);
    const still = at !== null && last !== null && at.x === last.x && at.y === last.y;
    last = at;
    return still;
  }, 20_000, 100);
  await press(page, what, selector, text);
}

/** Presses an element once it exists, scrolled into view first: a panel's long column runs past the window. */
export async function pressShown(page, what, selector, text) {
  await waitFor(what, () =>
    page.evaluate(`(() => {
      const e = [...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => ${JSON.stringify(text ?? null)} === null || e.textContent.trim() === ${JSON.stringify(text ?? null)});
      e?.scrollIntoView({ block: 'center' });
      return e !== undefined;
    })()`),
  );
  await press(page, what, selector, text);
}

/**
 * Moves the playhead through the transport's seek bar, as its input event does; resolves with where
 * the playhead landed, the frame nearest `time`, once that lies within `tolerance` seconds of it.
 */
export async function seekTo(page, time, tolerance = 0.02) {
  // Just after a project opens, the editor may not have drawn its transport bar yet.
  await waitFor('the transport seek bar', () => page.evaluate(`document.querySelector('.lq-transport-seek') !== null`));
  await page.evaluate(`(() => {
    const seek = document.querySelector('.lq-transport-seek');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(seek, ${JSON.stringify(String(time))});
    seek.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  })()`);
  const { at } = await waitFor(`the playhead at ${time}`, async () => {
    const at = await page.evaluate(`Number(document.querySelector('.lq-transport-seek').value)`);
    return Math.abs(at - time) < tolerance && { at };
  });
  return at;
}

/**
 * Shows the editor's Transcript view as a user does: presses its activity button unless the view is
 * shown already, as a project with a transcript may open on it (a press then would fold it). The
 * project's name can stand in the title bar before its editor is drawn, so the button is waited for.
 */
export async function showTranscriptView(page) {
  const state = `(() => {
    const button = document.querySelector('button[title="Transcript panel"]');
    return button ? button.getAttribute('aria-pressed') === 'true' && !document.querySelector('#left-panel')?.hidden : null;
  })()`;
  const { shown } = await waitFor("the editor's Transcript button", async () => {
    const value = await page.evaluate(state);
    return value === null ? undefined : { shown: value };
  });
  if (!shown) await press(page, 'the Transcript view', '.lq-activity-left .lq-activity-button', 'Transcript');
  await waitFor('the Transcript view shown', () => page.evaluate(state));
}

/**
 * Opens a project from the projects list by its card, scrolled into view first: a long list runs past
 * the window. The list re-sorts as the project just left is saved, so the card is pressed only once it
 * has stood still, and the open is confirmed by the project's name in the title bar.
 */
export async function openProjectCard(page, name) {
  const wanted = `Open ${name}`;
  let last = null;
  await waitFor(`the card of ${name} in view, standing still`, async () => {
    const box = await page.evaluate(`(() => {
      const wanted = ${JSON.stringify(wanted)};
      const card = [...document.querySelectorAll('button.lq-project-name')].find((e) => e.textContent.trim() === wanted || e.getAttribute('aria-label') === wanted || e.title === wanted);
      if (!card) return null;
      card.scrollIntoView({ block: 'center' });
      const r = card.getBoundingClientRect();
      return r.x + ',' + r.y;
    })()`);
    const still = box !== null && box === last;
    last = box;
    return still;
  }, 30_000, 250);
  await press(page, 'the project card', 'button.lq-project-name', wanted);
  await waitFor(`the editor of ${name}`, () =>
    page.evaluate(`document.querySelector('.lq-titlebar .lq-project-name-text')?.textContent === ${JSON.stringify(name)}`),
  );
}

/** Opens the project `name` from the home screen, closing the project open in the editor first. */
export async function openFromHome(page, name) {
  if (await page.evaluate(`document.querySelector('.lq-home-header') === null`)) {
    await openMenu(page, 'file');
    await chooseMenuItem(page, 'close-project');
  }
  await openProjectCard(page, name);
}

/**
 * Answers another program's window `id` as a user does: activates it, sends the xdotool `steps`
 * (each one call's arguments) and waits up to `wait` ms for `gone()`. Under load keys sent before
 * the window's field has the focus go astray, or a completer pops up just as Return is pressed and
 * takes that key for itself; so while the window stays, the whole answer is given again, up to three
 * times. The steps must therefore empty the field before they type.
 */
export async function answerWindow(desktop, what, id, steps, gone, wait) {
  for (let attempt = 1; ; attempt += 1) {
    desktop.x('xdotool', ['windowactivate', '--sync', id]);
    for (const step of steps) desktop.x('xdotool', step);
    try {
      await waitFor(`${what} to close`, gone, wait);
      return;
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
}

/** Answers the file dialog the application opens next by typing `file` into its name field. */
export async function answerFileDialog(desktop, app, file) {
  const main = await desktop.mainWindow();
  const visible = () =>
    desktop.x('xdotool', ['search', '--onlyvisible', '--pid', String(app.child.pid), '--name', '.']).split('\n');
  const dialog = await waitFor('the file dialog', () => visible().find((id) => id && id !== main));
  const steps = [['key', '--clearmodifiers', 'ctrl+a'], ['type', '--delay', '5', file], ['key', 'Return']];
  await answerWindow(desktop, 'the file dialog', dialog, steps, () => !visible().includes(dialog), 4_000);
}

/**
 * From the home screen of an empty project folder, as a new user does: New project, Add media with
 * `file` answered in the file dialog, and the media card's "+"; the new project's file, and its body
 * once it holds the clip.
 */
export async function newProjectWithMedia({ desktop, app, page }, projectsDir, file) {
  // The folder is empty, so the first project file in it is the new project's.
  assert.deepEqual(readdirSync(projectsDir), []);
  await press(page, 'New project', 'button[data-action="new-project"]');
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
  const projectFile = path.join(projectsDir, await waitFor('the new project file', () => readdirSync(projectsDir).find((name) => name.endsWith('.json'))));
  await press(page, 'Add media', 'button.lq-media-add', 'Add media');
  await answerFileDialog(desktop, app, file);
  await press(page, 'the card\'s "+"', '.lq-media-card .lq-media-quick-add');
  const placed = await waitFor('the clip in the project file', () => {
    const { transcript } = JSON.parse(readFileSync(projectFile, 'utf8'));
    return transcript.clips?.length === 1 && transcript;
  }, 15_000);
  return { projectFile, placed };
}

function readLine(stream, what) {
  return new Promise((resolve, reject) => {
    let text = '';
    const onData = (chunk) => {
      text += chunk.toString();
      const end = text.indexOf('\n');
      if (end >= 0) {
        stream.off('data', onData);
        resolve(text.slice(0, end).trim());
      }
    };
    stream.on('data', onData);
    stream.once('end', () => reject(new Error(`${what} ended before it printed a line`)));
  });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/**
 * Whether process `pid` holds the socket that listens on loopback port `port`; undefined while
 * nobody listens there. A port found free is only free until someone takes it: with desktops side by
 * side another program could, and a page reached on it would be another application's.
 */
function listensOn(pid, port) {
  const local = `:${port.toString(16).toUpperCase().padStart(4, '0')}`;
  const sockets = [];
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    const rows = existsSync(table) ? readFileSync(table, 'utf8').split('\n').slice(1) : [];
    for (const row of rows) {
      const [, address, , state, , , , , , inode] = row.trim().split(/\s+/);
      // State 0A is LISTEN.
      if (address?.endsWith(local) && state === '0A') sockets.push(`socket:[${inode}]`);
    }
  }
  if (sockets.length === 0) return undefined;
  const link = (fd) => {
    try {
      return readlinkSync(`/proc/${pid}/fd/${fd}`);
    } catch {
      return '';
    }
  };
  try {
    return readdirSync(`/proc/${pid}/fd`).some((fd) => sockets.includes(link(fd)));
  } catch {
    return false;
  }
}

/** Exit code and signal of a child, once it ends. */
function exited(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) {
      resolve({ code: child.exitCode, signal: child.signalCode });
    } else {
      child.once('exit', (code, signal) => resolve({ code, signal }));
    }
  });
}

export class Desktop {
  constructor(root) {
    this.root = root;
    this.home = path.join(root, 'home');
    this.dataHome = path.join(root, 'data');
    this.cacheHome = path.join(root, 'cache');
    this.configHome = path.join(root, 'config');
    this.runtimeDir = path.join(root, 'runtime');
    // A temporary folder of its own too: desktops run side by side, and what one application leaves
    // in its temporary folder must not meet another's.
    this.tmpDir = path.join(root, 'tmp');
    for (const dir of [this.home, this.dataHome, this.cacheHome, this.configHome, this.runtimeDir, this.tmpDir]) {
      mkdirSync(dir, { recursive: true });
    }
    chmodSync(this.runtimeDir, 0o700);
    this.appDataDir = path.join(this.dataHome, APP_ID);
    this.children = [];
    this.devtoolsOwners = new Map();
    this.env = {
      PATH: process.env.PATH,
      HOME: this.home,
      LANG: 'C.UTF-8',
      XDG_DATA_HOME: this.dataHome,
      XDG_CACHE_HOME: this.cacheHome,
      XDG_CONFIG_HOME: this.configHome,
      XDG_RUNTIME_DIR: this.runtimeDir,
      TMPDIR: this.tmpDir,
      // Usage statistics stay on, but their delivery goes to a loopback port that nobody serves
      // unless a test brings its own server.
      LUMENQUILL_STATS_URL: 'https://127.0.0.1:9/v3/sessions',
    };
  }

  start(command, args, { env = this.env, stdio, name = path.basename(command) } = {}) {
    const log = openSync(path.join(this.root, `${name}.log`), 'a');
    const child = spawn(command, args, {
      env,
      detached: true,
      stdio: stdio ?? ['ignore', log, log],
    });
    groups.add(child.pid);
    this.children.push(child);
    child.once('exit', () => groups.delete(child.pid));
    return child;
  }

  /** The last `chars` characters of a helper program's log in this desktop's folder. */
  logTail(name, chars) {
    return readFileSync(path.join(this.root, name), 'utf8').trim().slice(-chars) || 'empty';
  }

  /**
   * Starts a helper program of the desktop with `launch` and waits until `ready` answers. Now and then
   * one never got there: openbox did not claim the screen (twice in about a hundred starts here), and
   * once, on two busy cores, the X server did not answer on the display it had just named. Such a
   * start is stopped and made once more, and a second failure says how the program stood and what
   * its log holds.
   */
  async startUntilReady(what, logName, launch, ready, timeoutMs) {
    for (let attempt = 1; ; attempt += 1) {
      const child = await launch();
      const ended = () => child.exitCode !== null || child.signalCode !== null;
      const state = await waitFor(what, () => (ended() ? 'ended' : ready() && 'ready'), timeoutMs).catch(() => 'waiting');
      if (state === 'ready') return child;
      if (!ended()) killGroup(child.pid, 'SIGKILL');
      const how = state === 'ended' ? `it ended (code ${child.exitCode}, signal ${child.signalCode})` : `not in ${timeoutMs / 1000} s`;
      if (attempt === 2) throw new Error(`timed out waiting for ${what}: ${how}; its log: ${this.logTail(logName, 2000)}`);
      console.warn(`[desktop] gave up waiting for ${what}: ${how}; starting it again`);
    }
  }

  /** Starts the X server with one screen of `size` ("<width>x<height>"), a session bus and openbox. */
  async startX(size = '1920x1080') {
    const rootWindow = () => this.x('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']);
    const launchX = async () => {
      const xvfb = this.start('Xvfb', ['-displayfd', '3', '-screen', '0', `${size}x24`, '-nolisten', 'tcp'], {
        stdio: ['ignore', 'ignore', openSync(path.join(this.root, 'Xvfb.log'), 'a'), 'pipe'],
      });
      this.env.DISPLAY = `:${await readLine(xvfb.stdio[3], 'Xvfb')}`;
      return xvfb;
    };
    const launchWm = () => this.start('openbox', ['--sm-disable']);
    // On two busy cores with a second run beside them, openbox twice could not open a display whose
    // server had just answered, nor could it when started again. The server and the window manager
    // are then made again together, on a display of their own.
    for (let attempt = 1; ; attempt += 1) {
      const xvfb = await this.startUntilReady('the X server answering on its display', 'Xvfb.log', launchX, () => rootWindow() !== '', 10_000);
      try {
        await this.startUntilReady('the window manager', 'openbox.log', launchWm, () => /window id #/.test(rootWindow()), 15_000);
        break;
      } catch (error) {
        if (attempt === 2) throw error;
        const answers = rootWindow() !== '';
        console.warn(`[desktop] ${error.message}; the X server on ${this.env.DISPLAY} ${answers ? 'still answers' : 'no longer answers'}, its log: ${this.logTail('Xvfb.log', 1000)}; starting both again`);
        killGroup(xvfb.pid, 'SIGKILL');
      }
    }

    // Started on the display that stands: the programs it starts on demand (the keyring's prompt)
    // show their windows there.
    const bus = this.start(
      'dbus-daemon',
      ['--session', '--nofork', '--nopidfile', `--address=unix:path=${this.runtimeDir}/bus`, '--print-address=1'],
      { stdio: ['ignore', 'pipe', 'ignore'] },
    );
    this.env.DBUS_SESSION_BUS_ADDRESS = await readLine(bus.stdout, 'dbus-daemon');
  }

  /**
   * Starts a compositing manager (xcompmgr), so that translucent windows show what lies below them,
   * on screen and in screen captures; resolves once it owns the screen's compositing selection (it
   * then has its window up). The process is returned so that a test can stop it.
   */
  async startCompositor() {
    const compositor = this.start('xcompmgr', []);
    await waitFor('the compositing manager', () =>
      this.x('xdotool', ['search', '--name', '^xcompmgr$']).trim() !== '' || undefined, 15_000);
    return compositor;
  }

  /**
   * Starts the tests' StatusNotifier host (before the application, which looks for one once). The
   * tray items that register are collected in `trayItems` as {name, path}.
   */
  async startTrayHost() {
    const watcher = this.start(process.env.LQ_SNI_WATCHER ?? 'lq_status_notifier_watcher', [], {
      stdio: ['ignore', 'pipe', openSync(path.join(this.root, 'watcher.log'), 'a')],
    });
    this.trayItems = [];
    let text = '';
    let ready;
    const isReady = new Promise((resolve) => (ready = resolve));
    watcher.stdout.on('data', (chunk) => {
      text += chunk.toString();
      let end;
      while ((end = text.indexOf('\n')) >= 0) {
        const line = text.slice(0, end).trim();
        text = text.slice(end + 1);
        if (line === 'ready') ready();
        else if (line) {
          const [name, itemPath] = line.split(' ');
          this.trayItems.push({ name, path: itemPath });
        }
      }
    });
    await within(isReady, 10_000, () => {
      throw new Error('the tray host did not start');
    });
  }

  /**
   * Starts this desktop's sound server (before the application, which finds it by the runtime
   * folder): two null outputs, "desk" (the default, whose monitor is the computer's sound) and
   * "micsink", and a microphone "mic" that replays what "micsink" plays. Tones played into them
   * with playTone are what the recorder hears.
   *
   * A null output renders what it plays ahead of time, in blocks of up to 2 s when nobody asks it
   * for less, and its monitor gives a record stream only what is rendered after the stream opens:
   * a stream opened on it would hear nothing for up to 2 s, as no real microphone or output does.
   * Two readers of short latency, one on "desk"'s monitor and one on "mic" (which keeps "micsink"
   * short too), hold the outputs to short blocks for as long as the server runs; once they hear
   * their first sound, every stream opened later hears from its first moment.
   */
  async startSound() {
    this.start('pulseaudio', [
      '--daemonize=no', '--exit-idle-time=-1', '-n', '--use-pid-file=no', '--disable-shm=yes',
      '--load=module-native-protocol-unix',
      '--load=module-null-sink sink_name=desk format=float32le rate=48000 sink_properties=device.description=Speakers',
      '--load=module-null-sink sink_name=micsink format=float32le rate=48000 sink_properties=device.description=Line',
      '--load=module-remap-source source_name=mic master=micsink.monitor source_properties=device.description=Microphone',
    ]);
    await waitFor('the sound server', () => {
      try {
        this.pactl('info');
        return true;
      } catch {
        return undefined;
      }
    });
    this.pactl('set-default-sink', 'desk');
    this.pactl('set-default-source', 'mic');
    await Promise.all(['desk.monitor', 'mic'].map((source) => {
      const reader = this.start('parec', ['-d', source, '--latency-msec=10', '--raw'], {
        name: `parec-${source}`, stdio: ['ignore', 'pipe', 'ignore'],
      });
      const heard = new Promise((resolve) => reader.stdout.once('data', resolve));
      // What it reads is thrown away: it only has to keep reading.
      reader.stdout.on('data', () => undefined);
      return within(heard, 10_000, () => {
        throw new Error(`the sound server's ${source} gave no sound`);
      });
    }));
  }

  /** pactl on this desktop's sound server; its output. */
  pactl(...args) {
    return execFileSync('pactl', args, { env: this.env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }).trim();
  }

  /** Plays a 440 Hz tone of peak `amplitude` (full scale 1) into output `sink` for `seconds`; the player. */
  playTone(sink, amplitude, seconds) {
    const file = path.join(this.root, `tone-${sink}-${amplitude}-${seconds}.wav`);
    if (!existsSync(file)) {
      execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i',
        `aevalsrc=${amplitude}*sin(2*PI*440*t)|${amplitude}*sin(2*PI*440*t):s=48000:d=${seconds}`,
        '-c:a', 'pcm_f32le', file]);
    }
    return this.start('paplay', ['-d', sink, file], { name: `paplay-${sink}` });
  }

  /** Calls a D-Bus method on this desktop's session bus; gdbus's text of the reply. */
  dbusCall(dest, objectPath, method, ...args) {
    return execFileSync('gdbus', ['call', '--session', '--dest', dest, '--object-path', objectPath, '--method', method, '--', ...args], {
      env: this.env,
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'pipe'],
    });
  }

  /**
   * Starts gnome-keyring as this desktop's Secret Service, with a login keyring of its own unlocked
   * by `password` read from stdin; answers the daemon once the service's name is on the bus.
   */
  async startKeyring(password) {
    const daemon = this.start('gnome-keyring-daemon', ['--foreground', '--components=secrets', '--unlock'], { stdio: ['pipe', 'ignore', 'ignore'] });
    daemon.stdin.end(password);
    await waitFor('the Secret Service', () => {
      try {
        return this.dbusCall('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', 'org.freedesktop.secrets').includes('true');
      } catch {
        return false;
      }
    });
    return daemon;
  }

  /** Runs an X tool on this desktop; its standard output, or '' when it fails. */
  x(tool, args) {
    try {
      return execFileSync(tool, args, { env: this.env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    } catch {
      return '';
    }
  }

  writeAppFile(name, content) {
    mkdirSync(this.appDataDir, { recursive: true });
    writeFileSync(path.join(this.appDataDir, name), content);
  }

  /**
   * Starts lumen_quill (or the copy at `program`) with `args`; `devtools` opens its DevTools port on
   * loopback. Answers the process, its port, the file its output goes to and its exit to come.
   */
  async launch({ devtools = true, args = [], env: extra = {}, program = appPath } = {}) {
    const env = { ...this.env, ...extra };
    let port;
    if (devtools) {
      port = await freePort();
      env.LUMENQUILL_DEVTOOLS_PORT = String(port);
    }
    const name = `lumen_quill-${this.children.length}`;
    const child = this.start(program, args, { env, name });
    const log = path.join(this.root, `${name}.log`);
    if (port !== undefined) this.devtoolsOwners.set(port, { child, log });
    return { child, port, log, exited: exited(child) };
  }

  /**
   * Connects to the page of `port` whose URL ends with `page` once its bridge is up; with `bridge`
   * false (a page that runs no script), as soon as the page is there.
   */
  async connect(port, page = '/index.html', { bridge = true } = {}) {
    const owner = this.devtoolsOwners.get(port);
    if (owner) {
      const { child, log } = owner;
      const { ours } = await waitFor(`a listener on the DevTools port ${port}`, () => {
        const held = listensOn(child.pid, port);
        return held === undefined ? undefined : { ours: held };
      }).catch((error) => {
        // The desktop's folder goes with the suite: what the application said is kept in the failure.
        const ended = child.exitCode !== null || child.signalCode !== null ? `; the application ended (code ${child.exitCode}, signal ${child.signalCode})` : '; the application is still running';
        const said = existsSync(log) ? readFileSync(log, 'utf8').trim().slice(-3000) : '(no log)';
        throw new Error(`${error.message}${ended}; its log ends:\n${said}`);
      });
      if (!ours) throw new Error(`another program took the DevTools port ${port} before the application listened on it`);
    }
    const target = await waitFor(`a DevTools target for ${page}`, async () => {
      const targets = await CDP.List({ host: '127.0.0.1', port });
      return targets.find((t) => t.type === 'page' && new URL(t.url).pathname === page);
    });
    const client = await CDP({ host: '127.0.0.1', port, target });
    // A page whose connection closes because its application ended fails the suite's next step with
    // a closed socket only; how the application ended (a signal from outside, a crash, its own quit)
    // is said here.
    client.on('disconnect', () => {
      if (this.stopping || !owner) return;
      const settled = new Promise((resolve) => setTimeout(resolve, 5_000).unref());
      Promise.race([exited(owner.child), settled]).then((end) => {
        if (end) console.error(`# [desktop] the connection to ${page} on the DevTools port ${port} closed; the application ended (code ${end.code}, signal ${end.signal})`);
      });
    });
    this.clients = [...(this.clients ?? []), client];
    const evaluate = async (expression) => {
      const { result, exceptionDetails } = await client.Runtime.evaluate({
        expression,
        awaitPromise: true,
        returnByValue: true,
      });
      if (exceptionDetails) {
        throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
      }
      return result.value;
    };
    if (bridge) {
      await waitFor('the page and its bridge', () =>
        evaluate(`document.readyState === 'complete' && typeof window.__LQ_IPC__ === 'object'`),
      );
    }
    return { client, evaluate, target };
  }

  /** Visible top-level windows titled exactly `title`. */
  windows(title = 'Lumenquill') {
    return this.x('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`])
      .split('\n')
      .filter(Boolean);
  }

  /** The one visible application window, once it is on screen. */
  async mainWindow() {
    const [id] = await waitFor('the main window on screen', () => {
      const ids = this.windows();
      return ids.length > 0 ? ids : undefined;
    });
    return id;
  }

  /**
   * Closes window `id` through the window manager (Alt+F4, as a user would) and waits until `done`
   * holds. On a loaded machine a synthetic key now and then misses the window (seen in CI), so a
   * close left unanswered for six seconds is asked again, up to four times; the application answers
   * a repeated close like the first.
   */
  async closeWindow(id, what, done) {
    for (let attempt = 1; ; attempt += 1) {
      this.x('xdotool', ['windowactivate', '--sync', id, 'key', '--clearmodifiers', 'alt+F4']);
      try {
        return await waitFor(what, done, 6_000);
      } catch (error) {
        if (attempt === 4) throw error;
        console.error(`# the close of window ${id} went unanswered (try ${attempt}); asking again`);
      }
    }
  }

  windowInfo(id) {
    const text = this.x('xwininfo', ['-id', id]);
    const field = (name) => text.match(new RegExp(`${name}:\\s+(.*)`))?.[1]?.trim();
    return {
      x: Number(field('Absolute upper-left X')),
      y: Number(field('Absolute upper-left Y')),
      width: Number(field('Width')),
      height: Number(field('Height')),
      mapState: field('Map State'),
    };
  }

  /**
   * The colour at the centre of window `id` once the page paints nothing itself: what shows is the
   * window's and its web view's own background.
   */
  async backgroundOf(id, page, expected) {
    await page.evaluate(`(() => {
      const style = document.createElement('style');
      style.id = 'e2e-see-through';
      style.textContent = 'html, body, #root { background: transparent !important } #root { visibility: hidden !important }';
      document.head.append(style);
      return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))));
    })()`);
    const info = this.windowInfo(id);
    const x = info.x + Math.floor(info.width / 2);
    const y = info.y + Math.floor(info.height / 2);
    let seen;
    // The compositor may take a few frames to show the change.
    await waitFor(`the colour ${expected}`, () => (seen = this.pixel(x, y)) === expected, 10_000, 250).catch(
      () => {},
    );
    // The page looks as before again, so that what it reads of its own colours stays true.
    await page.evaluate(`document.getElementById('e2e-see-through')?.remove() ?? true`);
    return seen;
  }

  /** The colour of one screen pixel as "#rrggbb". */
  pixel(x, y) {
    const text = this.x('import', ['-window', 'root', '-crop', `1x1+${x}+${y}`, '+repage', '-depth', '8', 'txt:-']);
    return text.match(/#[0-9A-Fa-f]{6}\b/)?.[0]?.toLowerCase();
  }

  async stop() {
    this.stopping = true;
    for (const client of this.clients ?? []) await client.close().catch(() => {});
    const running = this.children.filter((c) => c.exitCode === null && c.signalCode === null);
    // The application first, so it is not left without its X server.
    for (const child of running.reverse()) {
      killGroup(child.pid, 'SIGTERM');
      const done = await within(exited(child), 5000, () => null);
      if (!done) killGroup(child.pid, 'SIGKILL');
      groups.delete(child.pid);
    }
    rmSync(this.root, { recursive: true, force: true });
  }
}

/** The application's project folder and a folder for footage, both made. */
export function projectFolders(desktop) {
  const projectsDir = path.join(desktop.appDataDir, 'projects');
  const mediaDir = path.join(desktop.root, 'footage');
  mkdirSync(projectsDir, { recursive: true });
  mkdirSync(mediaDir, { recursive: true });
  return { projectsDir, mediaDir };
}

/**
 * Writes a project file as the application stores it and returns its path. `transcript` is the project's
 * body; the envelope's times default to fixed ones so that the home screen's order stays the suite's own.
 */
export function writeProjectFile(projectsDir, { id, name, createdAt = 1_700_000_000_000, updatedAt = 1_700_000_100_000, transcript }) {
  const file = path.join(projectsDir, `${id}.json`);
  writeFileSync(file, JSON.stringify({ id, name, createdAt, updatedAt, version: 5, transcript }));
  return file;
}

/** Six seconds of a test picture over a tone with two seconds of silence from 2 s, for the silence tools. */
export function makeToneWithSilence(file) {
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc=d=6:r=25:s=320x180',
    '-f', 'lavfi', '-i', "aevalsrc='if(between(t,2,4),0,0.5*sin(2*PI*440*t))':s=48000:d=6",
    '-shortest', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', file,
  ]);
}

/** A small H.264 video with a tone, `seconds` long, made by ffmpeg. */
export function makeTestVideo(file, seconds) {
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc=d=${seconds}:r=25:s=320x180`,
    '-f', 'lavfi', '-i', `sine=f=440:d=${seconds}`, '-shortest', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', file,
  ]);
}

export async function startDesktop({ screen } = {}) {
  const desktop = new Desktop(mkdtempSync(path.join(os.tmpdir(), 'lq-e2e-')));
  try {
    await desktop.startX(screen);
  } catch (error) {
    await desktop.stop();
    throw error;
  }
  return desktop;
}

/** A real key press (down and up) with the DevTools input, as a keyboard gives it. */
export async function pressKey(page, key, code, windowsVirtualKeyCode, modifiers = 0) {
  await page.client.Input.dispatchKeyEvent({ type: 'rawKeyDown', key, code, windowsVirtualKeyCode, modifiers });
  await page.client.Input.dispatchKeyEvent({ type: 'keyUp', key, code, windowsVirtualKeyCode, modifiers });
}

/** A real left-button drag from `start` to `end` ({x, y} in page pixels) in small steps. */
export async function dragAcross(page, start, end, steps = 8) {
  const input = page.client.Input;
  await input.dispatchMouseEvent({ type: 'mouseMoved', x: start.x, y: start.y, button: 'none', buttons: 0 });
  await input.dispatchMouseEvent({ type: 'mousePressed', x: start.x, y: start.y, button: 'left', buttons: 1, clickCount: 1 });
  for (let k = 1; k <= steps; k += 1) {
    await input.dispatchMouseEvent({ type: 'mouseMoved', x: start.x + ((end.x - start.x) * k) / steps, y: start.y + ((end.y - start.y) * k) / steps, button: 'left', buttons: 1 });
    await sleep(20);
  }
  await input.dispatchMouseEvent({ type: 'mouseReleased', x: end.x, y: end.y, button: 'left', buttons: 0, clickCount: 1 });
}
