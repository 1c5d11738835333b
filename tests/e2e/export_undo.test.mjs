// An export is not an edit. From an empty data folder a new project gets a clip through the file
// dialog and its card's "+", and is exported through the title bar's Export and the dialog. The
// export stores its folder and file name in the project, yet Undo (the Edit menu's item and Ctrl+Z)
// takes back the clip, not "export settings", and every state undo and redo reach keeps the
// export's settings in the project file. A file name typed in the dialog and left with Escape is
// the project's too, with no undo step, and the dialog offers it when it opens again.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { answerFileDialog, openMenu, press as pressIn, pressKey, projectFolders, startDesktop, waitFor } from './desktop.mjs';
import { exportFromEditor } from './export_fixtures.mjs';

let desktop;
let app;
let page;
let projectsDir;
let mediaDir;
let footage;
let projectId;

const press = (what, selector, text) => pressIn(page, what, selector, text);
const projectIds = () => readdirSync(projectsDir).filter((name) => name.endsWith('.json')).map((name) => name.slice(0, -5));
const readProject = (id) => JSON.parse(readFileSync(path.join(projectsDir, `${id}.json`), 'utf8'));
const duration = (file) =>
  Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', file], { encoding: 'utf8' }).trim());

/** The Edit menu's Undo and Redo as {undo, redo} enabled flags; the menu is closed again. */
async function undoRedoState() {
  const items = await openMenu(page, 'edit');
  await page.evaluate(`(() => {
    document.querySelector('[data-menu-id]')?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    return true;
  })()`);
  await waitFor('the Edit menu closed', () => page.evaluate(`document.querySelector('[data-menu-id]') === null`));
  const item = (id) => items.find((entry) => entry.id === id);
  return { undo: !item('undo').disabled, redo: !item('redo').disabled };
}

before(async () => {
  desktop = await startDesktop();
  ({ projectsDir, mediaDir } = projectFolders(desktop));
  footage = path.join(mediaDir, 'take.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc2=s=320x180:r=30:d=3', '-f', 'lavfi', '-i', 'sine=f=440:d=3',
    '-shortest', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', footage,
  ]);
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

test('the first export of a new project stores its settings without an undo step: Undo takes back the clip and every state keeps the settings', async () => {
  await waitFor('the New project button', () => page.evaluate(`document.querySelector('button[data-action="new-project"]') !== null`), 30_000);
  assert.deepEqual(projectIds(), []);
  await press('New project', 'button[data-action="new-project"]');
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
  const id = await waitFor('the new project file', () => projectIds()[0]);
  projectId = id;
  await press('Add media', 'button.lq-media-add', 'Add media');
  await answerFileDialog(desktop, app, footage);
  await press('the card\'s "+"', '.lq-media-quick-add', 'Add take to end');
  const edited = await waitFor('the clip in the project file', () => {
    const doc = readProject(id).transcript;
    return doc.clips.length === 1 && doc;
  }, 15_000);
  assert.equal(edited.output.saveFolder, undefined, 'nothing was exported yet');
  const beforeExport = await undoRedoState();
  assert.deepEqual(beforeExport, { undo: true, redo: false });

  const file = await exportFromEditor(page, { timeoutMs: 120_000 });
  assert.ok(existsSync(file), file);
  assert.ok(Math.abs(duration(file) - 3) < 0.1, `the export lasts ${duration(file)} s`);
  await press('Close', '.lq-export-dialog button', 'Close');
  await waitFor('the export dialog closed', () => page.evaluate(`document.querySelector('.lq-export-dialog') === null`));

  // The project keeps where and under which name it was exported.
  const settings = (output) => ({ saveFolder: output.saveFolder, fileName: output.fileName });
  const exported = await waitFor('the export settings in the project file', () => {
    const output = readProject(id).transcript.output;
    return output.saveFolder ? settings(output) : false;
  }, 15_000);
  assert.equal(exported.saveFolder, mediaDir);
  assert.equal(`${exported.fileName}.mp4`, path.basename(file));
  assert.deepEqual(await undoRedoState(), beforeExport, 'the export adds nothing to undo or redo');

  // Each Ctrl+Z takes back an edit, the clip among them, until nothing is left to undo; Redo then
  // brings the clip back. The export's settings stay in the project file throughout.
  let undone = 0;
  while ((await undoRedoState()).undo) {
    assert.ok(undone < 5, 'Undo ends');
    const before = JSON.stringify(readProject(id).transcript.clips);
    await pressKey(page, 'z', 'KeyZ', 90, 2);
    await waitFor(`undo ${undone + 1} saved with the edit changed`, () => JSON.stringify(readProject(id).transcript.clips) !== before, 15_000);
    assert.deepEqual(settings(readProject(id).transcript.output), exported, `after undo ${undone + 1}`);
    undone += 1;
  }
  assert.deepEqual(readProject(id).transcript.clips, [], 'every edit undone leaves the timeline empty');
  for (let i = 0; i < undone; i += 1) await pressKey(page, 'y', 'KeyY', 89, 2);
  await waitFor('the clip back in the project file', () => readProject(id).transcript.clips.length === 1, 15_000);
  assert.deepEqual(readProject(id).transcript.clips, edited.clips);
  assert.deepEqual(settings(readProject(id).transcript.output), exported);
  assert.deepEqual(await undoRedoState(), { undo: true, redo: false });
});

test('a file name typed in the export dialog and left with Escape is kept with the project, without an undo step', async () => {
  const before = await undoRedoState();
  const openDialog = async () => {
    await press('Export in the title bar', 'button.lq-titlebar-export', 'Export');
    await waitFor('the export dialog', () => page.evaluate(`document.querySelector('.lq-export-file-name') !== null`));
  };
  await openDialog();
  await press('the file name', 'input.lq-export-file-name');
  await pressKey(page, 'a', 'KeyA', 65, 2);
  await page.client.Input.insertText({ text: 'Rough cut' });
  await waitFor('the typed name', () => page.evaluate(`document.querySelector('.lq-export-file-name').value === 'Rough cut'`));
  await pressKey(page, 'Escape', 'Escape', 27);
  await waitFor('the export dialog closed', () => page.evaluate(`document.querySelector('.lq-export-dialog') === null`));
  await waitFor('the name in the project file', () => readProject(projectId).transcript.output.fileName === 'Rough cut', 15_000);
  assert.deepEqual(await undoRedoState(), before, 'keeping the name adds nothing to undo or redo');
  await openDialog();
  assert.equal(await page.evaluate(`document.querySelector('.lq-export-file-name').value`), 'Rough cut');
  await press('Cancel', '.lq-export-dialog button', 'Cancel');
  await waitFor('the export dialog closed', () => page.evaluate(`document.querySelector('.lq-export-dialog') === null`));
});
