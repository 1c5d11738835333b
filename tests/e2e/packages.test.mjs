// Project packages in the real application: a project with one video made by ffmpeg is exported
// from its card on the projects home through the export dialog and the save dialog, then imported
// back through the File menu and the open dialog; the imported project is the open one and its
// media point at files in the unpacked folder that match the originals byte for byte. A spoken
// talk with a cut word, a title in a custom font with a run in another and captions in a third
// moves to a second, fresh desktop the same way, as to another machine. An assistant runs the same
// transfers through the tool server.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, statSync, truncateSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { answerFileDialog, invokeIn, press as pressIn, startDesktop, waitFor, writeProjectFile } from './desktop.mjs';
import { connectAssistant, text, toolJson } from './assistant_fixtures.mjs';
import { renderPhrases } from './speech_fixtures.mjs';

let desktop;
let app;
let page;
let projectsDir;
let mediaDir;
let videoPath;
let talk;
let second;
let secondApp;
let secondPage;
let client;
let secondClient;

const press = (what, selector, text) => pressIn(page, what, selector, text);

const sha256 = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');

const projectFiles = () => readdirSync(projectsDir).filter((name) => name.endsWith('.json'));
const readProject = (name) => JSON.parse(readFileSync(path.join(projectsDir, name), 'utf8'));

const assistantOn = (where) => connectAssistant(where, path.join(where.appDataDir, 'mcp', 'lumenquill-agent'));

/** The video export of project `id` through the tool server `on`, into `folder`; the finished file. */
async function exportVideo(on, id, folder) {
  mkdirSync(folder, { recursive: true });
  const answer = async (name, args) => {
    const result = await on.callTool({ name, arguments: args }, undefined, { timeout: 60_000 });
    assert.notEqual(result.isError, true, text(result));
    return toolJson(result);
  };
  await answer('open_project', { projectId: id });
  await answer('export_video', { projectId: id, settings: { folder, fileName: 'talk cut' } });
  const done = await waitFor(`the export of ${id}`, async () => {
    const status = await answer('export_status', { projectId: id, waitSec: 20 });
    assert.notEqual(status.status, 'failed', JSON.stringify(status));
    return status.status === 'done' && status;
  }, 240_000, 500);
  return done.outputPath;
}

/** The MD5 of a file's decoded stream (`a` or `v`), as ffmpeg reads it. */
const decodedDigest = (file, stream) =>
  execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-map', `0:${stream}`, '-f', 'md5', '-'], { encoding: 'utf8' }).trim();

/** Keeps a font as the custom font store does, under the digest of its bytes; its {id, label}. */
function storeFont(appDataDir, file, label) {
  const bytes = readFileSync(file);
  const id = createHash('sha256').update(bytes).digest('hex');
  const dir = path.join(appDataDir, 'fonts');
  mkdirSync(dir, { recursive: true });
  writeFileSync(path.join(dir, `${id}.font`), bytes);
  writeFileSync(path.join(dir, `${id}.json`), JSON.stringify({ id, label }));
  return { id, label };
}

/** A spoken talk: its video, every word's true time, a cut word, and three custom fonts in use. */
function writeTalk(appDataDir) {
  const wav = path.join(mediaDir, 'talk.wav');
  const speech = renderPhrases(['Hello there', 'this is the package test', 'goodbye now'], [0.6, 0.6], wav, { rate: 48000 });
  const video = path.join(mediaDir, 'talk.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc=d=${speech.duration}:r=25:s=320x180`,
    '-i', wav, '-shortest', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', video,
  ]);
  const dejavu = '/usr/share/fonts/truetype/dejavu';
  const fonts = {
    title: storeFont(appDataDir, path.join(dejavu, 'DejaVuSans.ttf'), 'Brand Sans'),
    run: storeFont(appDataDir, path.join(dejavu, 'DejaVuSansMono.ttf'), 'Brand Mono'),
    captions: storeFont(appDataDir, path.join(dejavu, 'DejaVuSerif.ttf'), 'Brand Serif'),
  };
  const words = speech.words.map((w, i) => ({ id: `w${i}`, text: w.text, sourceId: 's1', sourceStart: w.start, sourceEnd: w.end, originClipId: 'c1' }));
  const info = { duration: speech.duration, hasAudio: true, hasVideo: true, width: 320, height: 180, frameRate: 25 };
  writeProjectFile(projectsDir, {
    id: 'fonts-talk',
    name: 'Fonts talk',
    updatedAt: 1_600_000_000_000,
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: video, proxyPath: video, info }],
      // The clip plays its speech enhanced: the festival rendering stands for the enhancer's output.
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: speech.duration, transcript: null, mask: null, trimmedGaps: [], audioEnhancement: { version: 1, path: wav } }],
      liftedClips: [{
        id: 't1', sourceId: 'text', in: 3600, out: 3602, transcript: null, mask: null, trimmedGaps: [], connectStartSec: 0.5, videoTrack: 1,
        // "Title" in the run's font, " here" in the title's own.
        text: { content: 'Title here', fontSize: 96, customFont: fonts.title, fontFamilyRanges: [{ start: 0, end: 5, customFont: fonts.run }] },
      }],
      projectTranscript: { words },
      cutIds: ['w2@@c1'],
      captions: { enabled: true, style: { fontSize: 48, customFont: fonts.captions } },
      output: { width: 320, height: 180, fps: 25, quality: 'small' },
    },
  });
  return { video, wav, words, fonts };
}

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
  talk = writeTalk(desktop.appDataDir);
  // Four gigabytes that take no room (a sparse file): a package of it is long enough to cancel.
  const huge = path.join(mediaDir, 'huge.mp4');
  writeFileSync(huge, '');
  truncateSync(huge, 4 * 1024 ** 3);
  writeProjectFile(projectsDir, {
    id: 'huge',
    name: 'Huge talk',
    updatedAt: 1_500_000_000_000,
    transcript: { kind: 'video', sources: [{ id: 's1', sourcePath: huge, proxyPath: huge, info }], clips: [{ id: 'c1', sourceId: 's1', in: 0, out: 2 }], output: {} },
  });
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await client?.close().catch(() => {});
  await secondClient?.close().catch(() => {});
  await desktop?.stop();
  await second?.stop();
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

test('a spoken talk with custom fonts moves to a fresh desktop with its words, cuts, media and every font', async () => {
  const target = path.join(desktop.root, 'Fonts talk.lumenquill');
  await press('Home', '.lq-activity-left .lq-activity-button', 'Home');
  await press('the card menu', 'button', 'More actions for Fonts talk');
  await press('Export project', '[role="menuitem"]', 'Export project');
  const estimate = await waitFor('the estimate', () =>
    page.evaluate(`document.querySelector('.lq-package-size')?.textContent.match(/^Estimated size: ([0-9.]+) MB$/)?.[1] ?? null`),
  );
  await press('the Export button', '.lq-project-package-dialog .lq-primary', 'Export project');
  // Typed without its extension, the name takes the package's.
  await answerFileDialog(desktop, app, target.slice(0, -'.lumenquill'.length));
  await waitFor('the package', () => existsSync(target), 30_000);
  await waitFor('the export dialog to close', () =>
    page.evaluate(`document.querySelector('.lq-project-package-dialog') === null`),
  );
  // The estimate, shown to a tenth of a megabyte, is the file's own size.
  assert.ok(Math.abs(Number(estimate) - statSync(target).size / 1_048_576) <= 0.05, `${estimate} MB for ${statSync(target).size} bytes`);
  const fontIds = Object.values(talk.fonts).map((font) => font.id);
  const manifest = JSON.parse(execFileSync('python3', ['-c', 'import sys, zipfile\nsys.stdout.write(zipfile.ZipFile(sys.argv[1]).read("manifest.json").decode())', target], { encoding: 'utf8' }));
  assert.deepEqual(new Set(manifest.fontIds), new Set(fontIds));

  // Another machine: its own data folder, none of the fonts, and the package copied over.
  second = await startDesktop();
  secondApp = await second.launch();
  secondPage = await second.connect(secondApp.port);
  const other = secondPage;
  const copied = path.join(second.root, 'Fonts talk.lumenquill');
  copyFileSync(target, copied);
  const otherProjects = path.join(second.appDataDir, 'projects');
  await pressIn(other, 'the File menu', 'button, [role="menuitem"]', 'File');
  await pressIn(other, 'Import project', '[role="menuitem"]', 'Import project…');
  await answerFileDialog(second, secondApp, copied);
  const created = await waitFor('the imported project file', () =>
    existsSync(otherProjects) && readdirSync(otherProjects).find((name) => name.endsWith('.json')), 30_000);
  const imported = JSON.parse(readFileSync(path.join(otherProjects, created), 'utf8')).transcript;

  assert.deepEqual(imported.projectTranscript.words.map(({ id, text, sourceStart, sourceEnd }) => ({ id, text, sourceStart, sourceEnd })),
    talk.words.map(({ id, text, sourceStart, sourceEnd }) => ({ id, text, sourceStart, sourceEnd })));
  assert.deepEqual(imported.cutIds, ['w2@@c1']);
  assert.deepEqual([...imported.clips, ...imported.liftedClips].map((clip) => clip.id), ['c1', 't1']);
  const [source] = imported.sources;
  assert.ok(source.sourcePath.startsWith(path.join(second.appDataDir, 'imported-projects') + path.sep), source.sourcePath);
  assert.equal(sha256(source.sourcePath), sha256(talk.video));
  const enhanced = imported.clips[0].audioEnhancement.path;
  assert.ok(enhanced.startsWith(path.dirname(path.dirname(path.dirname(source.sourcePath))) + path.sep), enhanced);
  assert.equal(sha256(enhanced), sha256(talk.wav));

  // Every font the talk draws with is in the new machine's store under its label, and reads back whole.
  const listed = await invokeIn(other, 'custom_fonts_list');
  assert.deepEqual(listed.value.map((font) => font.label).sort(), ['Brand Mono', 'Brand Sans', 'Brand Serif']);
  for (const font of Object.values(talk.fonts)) {
    assert.equal(sha256(path.join(second.appDataDir, 'fonts', `${font.id}.font`)), font.id, font.label);
  }
  assert.deepEqual(imported.liftedClips[0].text.fontFamilyRanges[0].customFont, talk.fonts.run);
});

test('a package written before the fonts of runs travelled still imports, with the fonts it carries', async () => {
  // The talk's package as an earlier version wrote it: without the run's font.
  const older = path.join(second.root, 'Fonts talk older.lumenquill');
  const drop = `media/fonts/${talk.fonts.run.id}.font`;
  execFileSync('python3', ['-c', `
import json, sys, zipfile
source, target, drop = sys.argv[1:]
with zipfile.ZipFile(source) as old, zipfile.ZipFile(target, 'w', zipfile.ZIP_STORED) as new:
    for name in old.namelist():
        data = old.read(name)
        if name == 'manifest.json':
            manifest = json.loads(data)
            manifest['assets'] = [a for a in manifest['assets'] if a['entry'] != drop]
            manifest['fontIds'] = [i for i in manifest['fontIds'] if drop != 'media/fonts/%s.font' % i]
            data = json.dumps(manifest, separators=(',', ':')).encode()
        if name != drop:
            new.writestr(name, data)
`, path.join(second.root, 'Fonts talk.lumenquill'), older, drop]);
  const other = secondPage;
  const otherProjects = path.join(second.appDataDir, 'projects');
  const before = readdirSync(otherProjects);
  await pressIn(other, 'the File menu', 'button, [role="menuitem"]', 'File');
  await pressIn(other, 'Import project', '[role="menuitem"]', 'Import project…');
  await answerFileDialog(second, secondApp, older);
  const created = await waitFor('the imported project file', () =>
    readdirSync(otherProjects).find((name) => name.endsWith('.json') && !before.includes(name)), 30_000);
  assert.equal(JSON.parse(readFileSync(path.join(otherProjects, created), 'utf8')).name, 'Fonts talk 2');
});

test('the imported talk exports the same picture and sound as the original', async () => {
  client = await assistantOn(desktop);
  secondClient = await assistantOn(second);
  const importedId = readdirSync(path.join(second.appDataDir, 'projects')).find((name) => {
    const project = JSON.parse(readFileSync(path.join(second.appDataDir, 'projects', name), 'utf8'));
    return project.name === 'Fonts talk';
  }).slice(0, -'.json'.length);
  const original = await exportVideo(client, 'fonts-talk', path.join(desktop.root, 'exports'));
  const imported = await exportVideo(secondClient, importedId, path.join(second.root, 'exports'));
  const duration = (file) => execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', file], { encoding: 'utf8' }).trim();
  assert.equal(duration(imported), duration(original));
  // The title is drawn in its custom fonts on both machines, frame for frame, over the same sound.
  assert.equal(decodedDigest(imported, 'v'), decodedDigest(original, 'v'));
  assert.equal(decodedDigest(imported, 'a'), decodedDigest(original, 'a'));
});

test('an assistant exports through the tool server, never over a file, and an import it cannot save leaves no unpacked folder', async () => {
  client ??= await assistantOn(desktop);
  const call = async (name, args = {}) => JSON.parse(text(await client.callTool({ name, arguments: args })));
  const ended = () => waitFor('the package job to end', async () => {
    const status = await call('project_package_status');
    return status.state !== 'running' && status;
  }, 30_000, 200);

  const target = path.join(desktop.root, 'assistant talk.lumenquill');
  await call('export_project_package', { projectId: 'talk', path: target, kind: 'complete' });
  const exported = await ended();
  assert.equal(exported.state, 'complete', exported.message);
  assert.equal(exported.progress.done, statSync(videoPath).size);
  const written = sha256(target);
  await call('export_project_package', { projectId: 'talk', path: target, kind: 'project-only' });
  assert.equal((await ended()).state, 'failed');
  assert.equal(sha256(target), written);

  // The store cannot save the imported project: its folder is a file now.
  const importRoot = path.join(desktop.appDataDir, 'imported-projects');
  const unpackedNow = () => (existsSync(importRoot) ? readdirSync(importRoot) : []);
  const unpacked = unpackedNow();
  renameSync(projectsDir, `${projectsDir}.away`);
  writeFileSync(projectsDir, '');
  try {
    await call('import_project_package', { path: target });
    const imported = await ended();
    assert.equal(imported.state, 'failed');
    assert.match(imported.message, /Not a directory/);
    assert.deepEqual(unpackedNow(), unpacked);
  } finally {
    rmSync(projectsDir);
    renameSync(`${projectsDir}.away`, projectsDir);
  }
});

test('an export cancelled mid-way closes its dialog quietly and leaves nothing beside the target', async () => {
  const folder = path.join(desktop.root, 'cancelled');
  mkdirSync(folder);
  const dialogText = () => page.evaluate(`document.querySelector('.lq-project-package-dialog')?.innerText ?? null`);
  // A finished video export stays in its dialog until it is closed.
  if (await page.evaluate(`document.querySelector('.lq-export-dialog') !== null`)) {
    await press('Close', '.lq-export-dialog .lq-primary', 'Close');
    await waitFor('the video export dialog to close', () => page.evaluate(`document.querySelector('.lq-export-dialog') === null`));
  }
  await press('Home', '.lq-activity-left .lq-activity-button', 'Home');
  await press('the card menu', 'button', 'More actions for Huge talk');
  await press('Export project', '[role="menuitem"]', 'Export project');
  await waitFor('the estimate', async () => (await dialogText())?.includes('Estimated size: 4 GB'));
  await press('the Export button', '.lq-project-package-dialog .lq-primary', 'Export project');
  await answerFileDialog(desktop, app, path.join(folder, 'Huge talk.lumenquill'));
  await waitFor('the transfer under way', async () => /Saving project… \d+%/.test((await dialogText()) ?? ''), 30_000, 20);
  assert.equal(readdirSync(folder).length, 1, 'the package is written beside its target first');
  await press('Cancel transfer', '.lq-project-package-dialog button', 'Cancel transfer');
  await waitFor('the dialog to close', async () => (await dialogText()) === null, 10_000);
  assert.deepEqual(readdirSync(folder), []);
  assert.equal(await page.evaluate(`document.body.innerText.includes('Could not complete')`), false);
});
