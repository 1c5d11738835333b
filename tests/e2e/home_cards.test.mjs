// The projects home after projects were made in the real application, from an empty data folder:
// two projects, each from New project, a video put on its timeline through the file dialog and its
// card's "+", and File > Close Project. Back on the home each card shows its project's length (as
// ffprobe reads the footage) and its first frame (the footage's colour on screen); a project
// duplicated from its card's menu opens with the same edit and with its undo, and an undo in the
// copy leaves the original as it was; a project renamed from its card keeps its undo too. When another program changes a project file and writes a new
// one and deletes another while the home is open, the user's return to the window shows them as they now are.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { answerFileDialog, chooseMenuItem, openMenu, openProjectCard, press as pressIn, pressKey, projectFolders, startDesktop, waitFor, writeProjectFile } from './desktop.mjs';
import { readPng } from './pixels.mjs';

let desktop;
let app;
let page;
let projectsDir;

const press = (what, selector, text) => pressIn(page, what, selector, text);
const projectIds = () => readdirSync(projectsDir).filter((name) => name.endsWith('.json')).map((name) => name.slice(0, -5));
const readProject = (id) => JSON.parse(readFileSync(path.join(projectsDir, `${id}.json`), 'utf8'));

/** The footage: a single colour over a tone, so its first frame's colour is known. */
const FOOTAGE = [
  { stem: 'wide', size: '320x180', colour: { r: 208, g: 32, b: 32 }, seconds: 3 },
  { stem: 'tall', size: '180x320', colour: { r: 32, g: 64, b: 224 }, seconds: 5 },
];
const hex = ({ r, g, b }) => `0x${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
const near = (a, b) => Math.max(Math.abs(a.r - b.r), Math.abs(a.g - b.g), Math.abs(a.b - b.b)) <= 24;
const probedSeconds = (file) =>
  Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', file], { encoding: 'utf8' }).trim());
/** The colour of a file's first frame, as ffmpeg decodes it. */
const firstFrameColour = (file) => {
  const png = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-frames:v', '1', '-f', 'image2pipe', '-vcodec', 'png', '-']);
  return readPng(png).at(0.5, 0.5);
};
const clock = (seconds) => `${Math.floor(seconds / 60)}:${String(Math.round(seconds % 60)).padStart(2, '0')}`;

/** Each card's project id, name, duration text and the centre of its still picture once it is drawn. */
const cards = () =>
  page.evaluate(`[...document.querySelectorAll('.lq-project-card')].map((card) => {
    const image = card.querySelector('img.lq-project-still-picture');
    const r = image?.getBoundingClientRect();
    const drawn = image && image.complete && image.naturalWidth > 0 && r.width > 20 && r.height > 20;
    return {
      id: card.dataset.projectId,
      name: card.querySelector('.lq-project-name')?.textContent,
      duration: card.querySelector('.lq-project-duration')?.textContent ?? null,
      still: drawn ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null,
    };
  })`);

async function backHome() {
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'close-project');
  await waitFor('the home screen', () => page.evaluate(`document.querySelector('.lq-home-header') !== null`));
}

/** Makes a project of `file` as a user does and goes back to the home; its id. */
async function makeProject(file, stem) {
  await waitFor('the New project button', () => page.evaluate(`document.querySelector('button[data-action="new-project"]') !== null`), 30_000);
  const before = projectIds();
  await press('New project', 'button[data-action="new-project"]');
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
  const id = await waitFor('the new project file', () => projectIds().find((known) => !before.includes(known)));
  await press('Add media', 'button.lq-media-add', 'Add media');
  await answerFileDialog(desktop, app, file);
  await press(`the card's "+"`, '.lq-media-quick-add', `Add ${stem} to end`);
  await waitFor('the clip in the project file', () => readProject(id).transcript.clips.length === 1, 15_000);
  await backHome();
  return id;
}

/** Whether the Edit menu offers Undo once the opened project's history is read. */
const undoOffered = () =>
  waitFor('Undo offered', async () => {
    const items = await openMenu(page, 'edit');
    await page.evaluate(`document.querySelector('[data-menu-id]')?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })), true`);
    await waitFor('the Edit menu closed', () => page.evaluate(`document.querySelector('[data-menu-id]') === null`));
    return items.some((item) => item.id === 'undo' && !item.disabled);
  }, 10_000).catch(() => false);

const made = new Map();

before(async () => {
  desktop = await startDesktop();
  let mediaDir;
  ({ projectsDir, mediaDir } = projectFolders(desktop));
  for (const footage of FOOTAGE) {
    footage.file = path.join(mediaDir, `${footage.stem}.mp4`);
    execFileSync('ffmpeg', [
      '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `color=c=${hex(footage.colour)}:s=${footage.size}:r=25:d=${footage.seconds}`,
      '-f', 'lavfi', '-i', `sine=f=440:d=${footage.seconds}`, '-shortest', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', footage.file,
    ]);
  }
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

test('projects made in the app show their length and their first frame on their cards back on the home', async () => {
  assert.deepEqual(projectIds(), []);
  for (const footage of FOOTAGE) made.set(footage.stem, await makeProject(footage.file, footage.stem));
  for (const footage of FOOTAGE) {
    const id = made.get(footage.stem);
    const card = await waitFor(`the card of ${footage.stem} with its length and still`, async () => {
      const found = (await cards()).find((c) => c.id === id);
      return found?.duration && found.still ? found : null;
    }, 20_000).catch(async (error) => {
      throw new Error(`${error.message}: the cards read ${JSON.stringify(await cards())}`);
    });
    assert.equal(card.name, readProject(id).name);
    assert.equal(card.duration, clock(probedSeconds(footage.file)));
    const shot = readPng(Buffer.from((await page.client.Page.captureScreenshot({ format: 'png', clip: { x: card.still.x, y: card.still.y, width: 2, height: 2, scale: 1 } })).data, 'base64'));
    const frame = firstFrameColour(footage.file);
    assert.ok(near(shot.pixel, frame), `the still of ${footage.stem} shows ${JSON.stringify(shot.pixel)}, its first frame ${JSON.stringify(frame)}`);
  }
});

test('a project duplicated from its card opens with the same edit and its undo; an undo in the copy leaves the original', async () => {
  const original = made.get('tall');
  const name = readProject(original).name;
  const edit = readProject(original).transcript.clips;
  const before = projectIds();
  await press(`the menu of ${name}`, `[data-project-id="${original}"] button.lq-project-more`);
  await press('Duplicate', '[role="menu"] button', 'Duplicate');
  const copy = await waitFor('the copy on disk', () => projectIds().find((id) => !before.includes(id)), 15_000);
  assert.equal(readProject(copy).name, `${name} copy`);
  made.set('copy', copy);
  await waitFor('the card of the copy', async () => (await cards()).some((c) => c.id === copy));
  await openProjectCard(page, `${name} copy`);
  assert.deepEqual(readProject(copy).transcript.clips, edit);
  assert.ok(await undoOffered(), 'the copy opens with the undo of the edit it copied');
  await pressKey(page, 'z', 'KeyZ', 90, 2);
  await waitFor('the copy without its clip', () => readProject(copy).transcript.clips.length === 0, 15_000);
  assert.deepEqual(readProject(original).transcript.clips, edit, 'the original keeps its edit');
  await backHome();
});

test('a project renamed from its card keeps its edit and its undo', async () => {
  const id = made.get('tall');
  const edit = readProject(id).transcript.clips;
  await press('the project menu', `[data-project-id="${id}"] button.lq-project-more`);
  await press('Rename', '[role="menu"] button', 'Rename');
  await waitFor('the name field', () => page.evaluate(`document.activeElement?.classList.contains('lq-rename-input') === true`));
  await pressKey(page, 'a', 'KeyA', 65, 2);
  await page.client.Input.insertText({ text: 'Tall talk' });
  await pressKey(page, 'Enter', 'Enter', 13);
  await waitFor('the new name in the project file', () => readProject(id).name === 'Tall talk', 10_000);
  assert.deepEqual(readProject(id).transcript.clips, edit);
  await openProjectCard(page, 'Tall talk');
  assert.ok(await undoOffered(), 'the renamed project opens with its undo');
  await backHome();
});

test('projects another program changed, made or deleted while the home is open show as they are once the user is back in the window', async () => {
  const changed = made.get('wide');
  const file = path.join(projectsDir, `${changed}.json`);
  const project = readProject(changed);
  await waitFor('the card of the wide project', async () => (await cards()).find((c) => c.id === changed)?.duration === '0:03');
  // The user goes to another program, which shortens the project to 2 s, renames it, makes a project
  // and deletes the copy.
  const other = desktop.start('xmessage', ['-name', 'elsewhere', '-title', 'Elsewhere', 'another program']);
  const away = await waitFor('the other program\'s window', () => desktop.windows('Elsewhere')[0]);
  desktop.x('xdotool', ['windowactivate', '--sync', away]);
  await waitFor('the window left', () => page.evaluate('!document.hasFocus()'));
  project.name = 'Wide, shortened elsewhere';
  project.updatedAt = Date.now();
  project.transcript.clips[0].out = 2;
  writeFileSync(file, JSON.stringify(project));
  rmSync(path.join(projectsDir, `${made.get('copy')}.json`));
  writeProjectFile(projectsDir, { id: 'elsewhere', name: 'Made elsewhere', updatedAt: Date.now(), transcript: { ...project.transcript, clips: [{ ...project.transcript.clips[0], out: 1 }] } });
  desktop.x('xdotool', ['windowactivate', '--sync', await desktop.mainWindow()]);
  other.kill();
  await waitFor('the cards as the files now are', async () => {
    const now = await cards();
    const card = now.find((c) => c.id === changed);
    const elsewhere = now.find((c) => c.id === 'elsewhere');
    const gone = !now.some((c) => c.id === made.get('copy'));
    return card?.name === 'Wide, shortened elsewhere' && card.duration === '0:02' && elsewhere?.name === 'Made elsewhere' && elsewhere.duration === '0:01' && gone;
  }, 20_000).catch(async (error) => {
    throw new Error(`${error.message}: the cards read ${JSON.stringify(await cards())}`);
  });
  await openProjectCard(page, 'Wide, shortened elsewhere');
  assert.equal(readProject(changed).transcript.clips[0].out, 2);
  await backHome();
});
