// Project packages in the real application: a project with one video made by ffmpeg is exported
// from its card on the projects home through the export dialog and the save dialog, then imported
// back through the File menu and the open dialog; the imported project is the open one and its
// media point at files in the unpacked folder that match the originals byte for byte.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { answerFileDialog, press as pressIn, startDesktop, waitFor, writeProjectFile } from './desktop.mjs';

let desktop;
let app;
let page;
let projectsDir;
let mediaDir;
let videoPath;

const press = (what, selector, text) => pressIn(page, what, selector, text);

const sha256 = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');

const projectFiles = () => readdirSync(projectsDir).filter((name) => name.endsWith('.json'));
const readProject = (name) => JSON.parse(readFileSync(path.join(projectsDir, name), 'utf8'));

before(async () => {
  desktop = await startDesktop();
  projectsDir = path.join(desktop.appDataDir, 'projects');
  mediaDir = path.join(desktop.root, 'footage');
  mkdirSync(projectsDir, { recursive: true });
  mkdirSync(mediaDir, { recursive: true });
  // A name outside ASCII, as a user's file names often are: the package must keep it.
  videoPath = path.join(mediaDir, 'café talk.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc=d=2:r=25:s=320x240',
    '-f', 'lavfi', '-i', 'sine=f=440:d=2', '-shortest', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', videoPath,
  ]);
  const info = { duration: 2, hasAudio: true, hasVideo: true, width: 320, height: 240, frameRate: 25 };
  writeProjectFile(projectsDir, {
    id: 'talk',
    name: 'Coast talk',
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: videoPath, proxyPath: videoPath, info }],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: 2 }],
      output: {},
    },
  });
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

test('a project with one video exports as a package and imports back with its media', async () => {
  const target = path.join(desktop.root, 'Coast talk.lumenquill');

  await press('the card menu', 'button', 'More actions for Coast talk');
  await press('Export project', '[role="menuitem"]', 'Export project');
  await waitFor('the estimate', () =>
    page.evaluate(`document.querySelector('.lq-package-size')?.textContent.startsWith('Estimated size: ')`),
  );
  await press('the Export button', '.lq-project-package-dialog .lq-primary', 'Export project');
  await answerFileDialog(desktop, app, target);
  await waitFor('the package', () => existsSync(target), 30_000);
  await waitFor('the export dialog to close', () =>
    page.evaluate(`document.querySelector('.lq-project-package-dialog') === null`),
  );

  // Read as any zip reader reads it: a name is UTF-8 only where its entry says so.
  const listing = execFileSync('python3', ['-c', 'import sys, zipfile\nfor e in zipfile.ZipFile(sys.argv[1]).infolist(): print(e.filename)', target],
    { encoding: 'utf8' }).trim().split('\n');
  assert.deepEqual(listing, ['project.json', 'media/1/café talk.mp4', 'manifest.json']);

  const before = projectFiles();
  await press('the File menu', 'button, [role="menuitem"]', 'File');
  await press('Import project', '[role="menuitem"]', 'Import project…');
  await answerFileDialog(desktop, app, target);
  const created = await waitFor('the imported project file', () => projectFiles().find((f) => !before.includes(f)), 30_000);

  const imported = readProject(created);
  assert.equal(imported.name, 'Coast talk 2');
  const importRoot = path.join(desktop.appDataDir, 'imported-projects');
  const [source] = imported.transcript.sources;
  assert.ok(source.sourcePath.startsWith(importRoot + path.sep) && source.sourcePath.endsWith(`${path.sep}café talk.mp4`), source.sourcePath);
  assert.equal(source.proxyPath, source.sourcePath);
  assert.equal(sha256(source.sourcePath), sha256(videoPath));

  // The imported project is the open one.
  await waitFor('the imported project open', () =>
    page.evaluate(`document.querySelector('.lq-project-name-text')?.textContent === 'Coast talk 2'`),
  );
});
