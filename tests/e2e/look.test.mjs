// The look of the real application: in both themes every visible control of the projects home, its
// menus, the settings and the dialogs opened from them takes its colours from the palette (none keeps
// the engine's own grey buttons and fields), focus rings and scrollbars are the application's own,
// project names contrast with their cards, menus open inside the window, Korean, Japanese and
// Chinese names are drawn with a CJK font, and the transcript's AI tools dialog keeps to its bounds.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { openProjectCard, press as pressAt, projectFolders, showTranscriptView, startDesktop, waitFor, writeProjectFile } from './desktop.mjs';

let desktop;
let page;

const PALETTE = {
  light: {
    '--bg': '#e9e9e9',
    '--surface': '#f8f8f8',
    '--surface-hover': '#e1e1e1',
    '--surface-raised': '#fff',
    '--surface-panel': '#f3f3f3',
    '--text': '#505050',
    '--text-h': '#131313',
    '--border': '#dadada',
    '--border-strong': '#c6c6c6',
    '--accent': '#2563eb',
    '--accent-hover': '#1d4ed8',
    '--success': '#10b981',
    '--warning': '#d97706',
    '--danger': '#ef4444',
    '--field-bg': '#fff',
  },
  dark: {
    '--bg': '#0f1115',
    '--surface': '#1a1d24',
    '--surface-hover': '#222631',
    '--surface-raised': '#1e212b',
    '--surface-panel': '#16181e',
    '--text': '#a1a1b5',
    '--text-h': '#f3f4f6',
    '--border': '#272932',
    '--border-strong': '#323542',
    '--accent': '#60a5fa',
    '--accent-hover': '#93c5fd',
    '--success': '#34d399',
    '--warning': '#fbbf24',
    '--danger': '#ef4444',
    '--field-bg': '#0f1115',
  },
};

const CJK_NAMES = ['회의 녹화 편집', '会議の録画を編集', '会议录像剪辑', '會議錄影剪輯'];
const LATIN_NAMES = Array.from({ length: 24 }, (_, i) => `Episode ${String(i + 1).padStart(2, '0')}`);
// The projects listed on the home: the named ones and the one with words that the AI tools dialog opens on.
const PROJECT_COUNT = CJK_NAMES.length + LATIN_NAMES.length + 1;

const project = (id, name, i) => ({
  id,
  name,
  createdAt: 1_700_000_000_000 + i,
  updatedAt: 1_700_000_100_000 + i * 1000,
  version: 5,
  transcript: { kind: 'video', sources: [], clips: [] },
});

const evaluate = (expression) => page.evaluate(expression);

/** Presses and releases a key on the page as the keyboard would. */
async function press(key, code, keyCode, modifiers = 0) {
  await page.client.Input.dispatchKeyEvent({ type: 'rawKeyDown', key, code, windowsVirtualKeyCode: keyCode, modifiers });
  await page.client.Input.dispatchKeyEvent({ type: 'keyUp', key, code, windowsVirtualKeyCode: keyCode, modifiers });
}

/** A real pointer click (left or right) at the centre of the first element that matches. */
async function pointerClick(selector, text = null, button = 'left') {
  const box = await waitFor(`${selector} ${text ?? ''}`, () =>
    evaluate(`(() => {
      const wanted = ${JSON.stringify(text)};
      const element = [...document.querySelectorAll(${JSON.stringify(selector)})].find(
        (e) => e.getClientRects().length > 0 &&
          (wanted === null || e.textContent.trim() === wanted || e.getAttribute('aria-label') === wanted));
      if (!element) return null;
      element.scrollIntoView({ block: 'nearest' });
      const r = element.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    })()`),
  10_000);
  const event = { x: box.x, y: box.y, button, clickCount: 1 };
  await page.client.Input.dispatchMouseEvent({ type: 'mouseMoved', x: box.x, y: box.y });
  await page.client.Input.dispatchMouseEvent({ type: 'mousePressed', ...event });
  await page.client.Input.dispatchMouseEvent({ type: 'mouseReleased', ...event });
  return box;
}

/**
 * Every fault of the visible controls under `scope`: a control that keeps the engine's own
 * appearance, or a background, text or border colour that is not one of the theme's palette colours
 * (white is allowed as the text on the strong accent and danger buttons).
 */
/** Waits until, a frame after the last change, no finite animation or transition runs. */
const transitionsEnded = (what) =>
  waitFor(what, () =>
    evaluate(`new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))).then(() =>
      document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity))`),
  );

async function controlFaults(theme, scope = 'document') {
  // Colours are read once hover and state transitions have ended.
  await transitionsEnded('the transitions to end');
  return evaluate(`(() => {
    const hex = (h) => { const v = h.length === 4 ? h.replace(/[0-9a-f]/gi, (c) => c + c).slice(1) : h.slice(1);
      return 'rgb(' + [0, 2, 4].map((i) => parseInt(v.slice(i, i + 2), 16)).join(', ') + ')'; };
    const palette = new Set([...Object.values(${JSON.stringify(PALETTE)}[${JSON.stringify(theme)}]), '#ffffff'].map(hex));
    const clear = (c) => c === 'transparent' || /^rgba\\(.*, 0\\)$/.test(c);
    const ok = (c) => clear(c) || palette.has(c);
    const root = ${scope === 'document' ? 'document' : `document.querySelector(${JSON.stringify(scope)})`};
    const controls = root.querySelectorAll(
      'button, input, select, textarea, progress, [role="menuitem"], [role="menuitemradio"], [role="option"]');
    const faults = [];
    for (const element of controls) {
      if (element.getClientRects().length === 0 || element.closest('[hidden], .lq-visually-hidden')) continue;
      const style = getComputedStyle(element);
      if (style.visibility === 'hidden') continue;
      const name = element.tagName.toLowerCase() + (element.type ? '[' + element.type + ']' : '') + ' "' +
        (element.getAttribute('aria-label') || element.textContent || element.placeholder || '').trim().slice(0, 40) + '"';
      if (element.matches('button, input, select, textarea, progress') && style.appearance !== 'none') {
        faults.push(name + ': appearance ' + style.appearance);
      }
      if (!ok(style.backgroundColor)) faults.push(name + ': background ' + style.backgroundColor);
      if (!ok(style.color)) faults.push(name + ': text ' + style.color);
      for (const side of ['Top', 'Right', 'Bottom', 'Left']) {
        const width = parseFloat(style['border' + side + 'Width']);
        const colour = style['border' + side + 'Color'];
        if (width > 0 && style['border' + side + 'Style'] !== 'none' && !ok(colour)) {
          faults.push(name + ': border ' + colour);
          break;
        }
      }
    }
    return faults;
  })()`);
}

/** How many controls `controlFaults` looks at, so that a walk that found none fails. */
const controlCount = (scope) =>
  evaluate(`document.querySelector(${JSON.stringify(scope)})?.querySelectorAll('button, input, select').length ?? 0`);

async function setTheme(theme) {
  await evaluate(`(localStorage.setItem('ve_appearance', ${JSON.stringify(theme)}),
    window.dispatchEvent(new StorageEvent('storage', { key: 've_appearance' })), true)`);
  await waitFor(`the ${theme} theme`, () => evaluate(`document.documentElement.dataset.theme === ${JSON.stringify(theme)}`));
  // Cards ease their colours into a new theme: what is read in between is neither theme's.
  await transitionsEnded(`the ${theme} theme's colours settled`);
}

async function setLayout(layout) {
  await pointerClick('.lq-home-toolbar [role="group"] button', layout === 'list' ? 'List view' : 'Thumbnail view');
  await waitFor(`the ${layout} layout`, () => evaluate(`document.querySelector('.lq-home-projects')?.dataset.layout === ${JSON.stringify(layout)}`));
}

async function openSettings() {
  await press(',', 'Comma', 188, 2);
  await waitFor('the settings dialog', () => evaluate(`document.querySelector('.lq-settings-sidebar nav button') !== null`));
}

/** Escape, one dialog at a time, until none is open. */
async function closeDialogs() {
  for (let open = await dialogCount(); open > 0; open = await dialogCount()) {
    await press('Escape', 'Escape', 27);
    await waitFor('a dialog to close', async () => (await dialogCount()) < open, 5000);
  }
}

const dialogCount = () => evaluate(`document.querySelectorAll('.lq-modal:not([data-state="closed"])').length`);

/** A project of two seconds of footage with a transcript of three words, listed first on the home. */
function writeSpokenProject() {
  const { projectsDir, mediaDir } = projectFolders(desktop);
  const video = path.join(mediaDir, 'spoken.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=0x203040:s=320x180:r=25:d=2', '-f', 'lavfi', '-i', 'anullsrc=r=48000:cl=stereo',
    '-t', '2', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', video,
  ]);
  const words = ['Hello', 'there', 'friend.'].map((text, i) => ({ id: `w${i}`, text, sourceId: 's1', sourceStart: 0.2 + i * 0.5, sourceEnd: 0.6 + i * 0.5, originClipId: 'c1' }));
  writeProjectFile(projectsDir, {
    id: 'spoken',
    name: 'Spoken words',
    updatedAt: 1_800_000_000_000,
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: video, proxyPath: video, info: { duration: 2, hasVideo: true, hasAudio: true, width: 320, height: 180, frameRate: 25 } }],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [] }],
      projectTranscript: { words, languages: ['en-US'] },
      cutIds: [],
    },
  });
}

before(async () => {
  desktop = await startDesktop();
  const projectsDir = path.join(desktop.appDataDir, 'projects');
  mkdirSync(projectsDir, { recursive: true });
  [...CJK_NAMES, ...LATIN_NAMES].forEach((name, i) => {
    writeFileSync(path.join(projectsDir, `p${i}.json`), JSON.stringify(project(`p${i}`, name, i)));
  });
  writeFileSync(
    path.join(projectsDir, 'folders.data'),
    JSON.stringify({ version: 1, folders: [{ id: 'f1', name: 'Clients' }], assignments: {} }),
  );
  writeSpokenProject();
  const app = await desktop.launch();
  page = await desktop.connect(app.port);
  await waitFor('the project cards', () => evaluate(`document.querySelectorAll('.lq-project-card').length === ${PROJECT_COUNT}`));
});

after(async () => {
  await desktop?.stop();
});

test('the page root carries the palette of each theme', async () => {
  for (const theme of ['light', 'dark']) {
    await setTheme(theme);
    const seen = await evaluate(`(() => {
      const style = getComputedStyle(document.documentElement);
      return Object.fromEntries(${JSON.stringify(Object.keys(PALETTE.dark))}.map((name) => [name, style.getPropertyValue(name).trim()]));
    })()`);
    assert.deepEqual(seen, PALETTE[theme], theme);
  }
});

test('every control of the home, its menus, the settings and their dialogs takes the palette in both themes', async () => {
  for (const theme of ['dark', 'light']) {
    await setTheme(theme);
    for (const layout of ['thumbnails', 'list']) {
      await setLayout(layout);
      assert.ok((await controlCount('.lq-home')) > 10);
      assert.deepEqual(await controlFaults(theme), [], `${theme} home, ${layout}`);
      // Selecting shows a checkbox on every card and the bulk actions.
      await pointerClick('.lq-home-toolbar button', 'Select projects');
      await pointerClick('.lq-project-check');
      await waitFor('the bulk actions', () => evaluate(`document.querySelector('.lq-home-bulk') !== null`));
      assert.deepEqual(await controlFaults(theme), [], `${theme} home, ${layout}, selecting`);
      await pointerClick('.lq-home-toolbar button', 'Done selecting projects');
    }

    await pointerClick('.lq-home-toolbar button[aria-haspopup="menu"]');
    await waitFor('the sort menu', () => evaluate(`document.querySelector('[role="menu"][aria-label="Sort projects"]') !== null`));
    assert.deepEqual(await controlFaults(theme, '[role="menu"]'), [], `${theme} sort menu`);
    await press('Escape', 'Escape', 27);

    await pointerClick('button', 'More actions for Episode 01');
    await pointerClick('.lq-project-menu [role="menuitem"]', 'Move to folder…');
    await waitFor('the folder submenu', () => evaluate(`document.querySelector('.lq-project-menu .lq-submenu') !== null`));
    assert.deepEqual(await controlFaults(theme, '.lq-project-menu'), [], `${theme} project menu`);
    await pointerClick('.lq-project-menu [role="menuitem"]', 'Delete');
    await waitFor('the delete question', () => evaluate(`document.querySelector('[role="alertdialog"]') !== null`));
    assert.deepEqual(await controlFaults(theme, '[role="alertdialog"]'), [], `${theme} delete question`);
    await pointerClick('[role="alertdialog"] button', 'Cancel');

    await pointerClick('button', 'More actions for Episode 02');
    await pointerClick('.lq-project-menu [role="menuitem"]', 'Export project');
    await waitFor('the package dialog', () => evaluate(`document.querySelector('.lq-project-package-dialog input[type="radio"]') !== null`));
    assert.deepEqual(await controlFaults(theme, '.lq-project-package-dialog'), [], `${theme} package dialog`);
    await closeDialogs();

    await pointerClick('.lq-menubar-trigger', 'File');
    await waitFor('the File menu', () => evaluate(`document.querySelector('.lq-menu [role="menuitem"]') !== null`));
    assert.deepEqual(await controlFaults(theme, '.lq-menu'), [], `${theme} File menu`);
    await press('Escape', 'Escape', 27);

    await openSettings();
    for (const section of ['General', 'Editing', 'Export Frame', 'About', 'Help & feedback']) {
      await pointerClick('.lq-settings-sidebar nav button', section);
      await waitFor(`the ${section} section`, () => evaluate(`document.querySelector('.lq-settings-main h2')?.textContent === ${JSON.stringify(section)}`));
      assert.ok((await controlCount('.lq-settings-section:not([hidden])')) > 0, section);
      assert.deepEqual(await controlFaults(theme, '.lq-settings'), [], `${theme} settings, ${section}`);
    }
    await pointerClick('.lq-settings-sidebar nav button', 'About');
    await pointerClick('.lq-settings-section:not([hidden]) button', "What's new");
    await waitFor("the What's new dialog", () => evaluate(`document.querySelector('.lq-whats-new button') !== null`));
    assert.deepEqual(await controlFaults(theme, '.lq-whats-new'), [], `${theme} What's new`);
    await press('Escape', 'Escape', 27);
    await waitFor("What's new to close", () => evaluate(`document.querySelector('.lq-whats-new') === null`));

    await pointerClick('.lq-settings-sidebar nav button', 'General');
    await pointerClick('.lq-select-button');
    await waitFor('the language list', () => evaluate(`document.querySelector('.lq-language-popup [role="option"]') !== null`));
    assert.deepEqual(await controlFaults(theme, '.lq-language-popup'), [], `${theme} language list`);
    await press('Escape', 'Escape', 27);

    await pointerClick('.lq-settings-sidebar nav button', 'Editing');
    await pointerClick('button[data-action="open-shortcuts"]');
    await waitFor('the shortcuts dialog', () => evaluate(`document.querySelector('.lq-shortcuts .lq-key-button') !== null`));
    assert.deepEqual(await controlFaults(theme, '.lq-shortcuts'), [], `${theme} keyboard shortcuts`);
    await closeDialogs();
  }
  await setTheme('dark');
});

test('keyboard focus shows the accent ring', async () => {
  await evaluate(`document.querySelector('.lq-home-search').focus(), true`);
  await press('Tab', 'Tab', 9);
  const ring = await evaluate(`(() => {
    const style = getComputedStyle(document.activeElement);
    return { tag: document.activeElement.tagName, style: style.outlineStyle, colour: style.outlineColor, width: style.outlineWidth };
  })()`);
  assert.deepEqual(ring, { tag: 'BUTTON', style: 'solid', colour: 'rgb(96, 165, 250)', width: '2px' });
});

test('the home scrolls with the application scrollbar', async () => {
  await setLayout('list');
  const bar = await evaluate(`(() => {
    const home = document.querySelector('.lq-home');
    return { overflows: home.scrollHeight > home.clientHeight, width: home.offsetWidth - home.clientWidth };
  })()`);
  assert.deepEqual(bar, { overflows: true, width: 14 });
});

test('project names contrast with their cards in both themes', async () => {
  for (const theme of ['dark', 'light']) {
    await setTheme(theme);
    const ratios = await evaluate(`(() => {
      const rgb = (c) => c.match(/[\\d.]+/g).map(Number);
      const luminance = ([r, g, b]) => [r, g, b].map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; })
        .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
      const behind = (element) => {
        for (let e = element; e; e = e.parentElement) {
          const c = rgb(getComputedStyle(e).backgroundColor);
          if (c.length < 4 || c[3] > 0) return c;
        }
        return [255, 255, 255];
      };
      return [...document.querySelectorAll('.lq-project-card .lq-project-name')].map((name) => {
        const [a, b] = [luminance(rgb(getComputedStyle(name).color)), luminance(behind(name))].sort((x, y) => y - x);
        return { name: name.textContent, ratio: (a + 0.05) / (b + 0.05) };
      });
    })()`);
    assert.equal(ratios.length, PROJECT_COUNT);
    for (const { name, ratio } of ratios) assert.ok(ratio >= 4.5, `${theme}: "${name}" has a contrast of ${ratio.toFixed(2)}`);
  }
  await setTheme('dark');
});

test('menus open inside the window in List view', async () => {
  await setLayout('list');
  const inside = () =>
    // Measured after the next frames: a menu that grows is placed again by its size observer, which
    // runs before the frame is painted, so a user never sees it outside the window.
    evaluate(`(async () => {
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      const menu = document.querySelector('.lq-project-menu');
      if (!menu) return null;
      const r = menu.getBoundingClientRect();
      return { inside: r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight, box: [r.left, r.top, r.right, r.bottom, innerWidth, innerHeight].map(Math.round) };
    })()`);
  // The last row's button sits at the right edge and, scrolled to the end, near the bottom.
  await evaluate(`(() => { const home = document.querySelector('.lq-home'); home.scrollTop = home.scrollHeight; return true; })()`);
  await pointerClick('.lq-project-card:last-child .lq-project-more');
  const fromButton = await waitFor('the project menu', inside);
  assert.ok(fromButton.inside, `menu at ${fromButton.box}`);
  await pointerClick('.lq-project-menu [role="menuitem"]', 'Move to folder…');
  await waitFor('the folder submenu', () => evaluate(`document.querySelector('.lq-project-menu .lq-submenu') !== null`));
  const grown = await waitFor('the grown menu', inside);
  assert.ok(grown.inside, `menu with its submenu at ${grown.box}`);
  await press('Escape', 'Escape', 27);
  await waitFor('the menu to close', () => evaluate(`document.querySelector('.lq-project-menu') === null`));

  // A right click in the bottom right corner of the last card.
  const corner = await evaluate(`(() => {
    const r = [...document.querySelectorAll('.lq-project-card')].at(-1).getBoundingClientRect();
    return { x: Math.round(r.right - 60), y: Math.round(r.bottom - 4) };
  })()`);
  await page.client.Input.dispatchMouseEvent({ type: 'mousePressed', x: corner.x, y: corner.y, button: 'right', clickCount: 1 });
  await page.client.Input.dispatchMouseEvent({ type: 'mouseReleased', x: corner.x, y: corner.y, button: 'right', clickCount: 1 });
  const fromPointer = await waitFor('the context menu', inside);
  assert.ok(fromPointer.inside, `menu at ${fromPointer.box}`);
  await press('Escape', 'Escape', 27);
});

test('Korean, Japanese and Chinese project names are drawn with a CJK font', async () => {
  await page.client.DOM.enable();
  await page.client.CSS.enable();
  const { root } = await page.client.DOM.getDocument({ depth: -1 });
  const { nodeIds } = await page.client.DOM.querySelectorAll({ nodeId: root.nodeId, selector: '.lq-project-card .lq-project-name' });
  const drawn = {};
  for (const nodeId of nodeIds) {
    const { node } = await page.client.DOM.describeNode({ nodeId, depth: 1 });
    const name = node.children?.[0]?.nodeValue;
    if (!CJK_NAMES.includes(name)) continue;
    const { fonts } = await page.client.CSS.getPlatformFontsForNode({ nodeId });
    drawn[name] = fonts.filter((f) => /Noto Sans CJK/.test(f.familyName)).reduce((sum, f) => sum + f.glyphCount, 0);
  }
  assert.deepEqual(Object.keys(drawn).sort(), [...CJK_NAMES].sort());
  for (const name of CJK_NAMES) {
    assert.ok(drawn[name] >= [...name.replaceAll(' ', '')].length, `${name}: ${drawn[name]} glyphs in a CJK font`);
  }
  const widths = await evaluate(`[...document.querySelectorAll('.lq-project-card .lq-project-name')]
    .filter((b) => ${JSON.stringify(CJK_NAMES)}.includes(b.textContent))
    .map((b) => { const range = document.createRange(); range.selectNodeContents(b); return range.getBoundingClientRect().width; })`);
  assert.equal(widths.length, CJK_NAMES.length);
  for (const width of widths) assert.ok(width > 0);
});

test('the transcript\'s AI tools dialog is at most 1080 px wide and 760 px high, and inside the window when that is smaller', async () => {
  await openProjectCard(page, 'Spoken words');
  await showTranscriptView(page);
  await pressAt(page, 'Proofread', '.transcriptToolbar button[data-tool="proofread"]');
  await waitFor('the Proofread dialog', () => evaluate(`document.querySelector('.aiReply h2')?.textContent === 'Proofread transcript'`));
  const measure = () =>
    evaluate(`new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => {
      const r = document.querySelector('.lq-modal.aiReply').getBoundingClientRect();
      resolve({ width: r.width, height: r.height, viewWidth: innerWidth, viewHeight: innerHeight });
    })))`);
  // The window as it opened, wider than the bounds; then one narrower and lower than the dialog's bounds.
  for (const size of [null, { width: 900, height: 480 }]) {
    if (size) await page.client.Emulation.setDeviceMetricsOverride({ ...size, deviceScaleFactor: 1, mobile: false });
    // Measured once its opening has ended: a dialog scaled as it opens is not at its size yet.
    await transitionsEnded('the dialog\'s opening to end');
    const box = await waitFor('the dialog at the window\'s size', async () => {
      const seen = await measure();
      return (!size || seen.viewWidth === size.width) && seen;
    });
    const within = `in a ${box.viewWidth} x ${box.viewHeight} view the dialog is ${box.width} x ${box.height}`;
    assert.ok(Math.abs(box.width - Math.min(1080, box.viewWidth - 48)) < 0.5, within);
    assert.ok(box.height <= Math.min(760, 0.88 * box.viewHeight) + 0.5, within);
  }
  await page.client.Emulation.clearDeviceMetricsOverride();
  await closeDialogs();
});
