// What the user is told when a file or a folder is not what it claims, in the real application: a
// new project follows its footage's frame rate into the export (25 fps footage exports at the
// nearest of 24, 30 and 60); an export into a folder that is not there or is a file says so before
// anything renders; a pipe named .mp4 and a WAV whose header claims one sample a second are refused
// at once with what is wrong with them. Three tool servers edit one project: an undo says which
// step it took back and that it was an assistant's, not necessarily the caller's; the tool server
// refuses a title past the timeline's end and an export folder with a newline, and a NUL leaves a name.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';

import { answerFileDialog, openProjectCard, press as pressIn, projectFolders, startDesktop, waitFor, writeProjectFile } from './desktop.mjs';
import { closeExportDialog, exportFromEditor } from './export_fixtures.mjs';

const sdk = path.resolve(import.meta.dirname, '../../bench/mcp_baseline/node_modules/@modelcontextprotocol/sdk/dist/esm');
const { Client } = await import(pathToFileURL(path.join(sdk, 'client/index.js')).href);
const { StdioClientTransport } = await import(pathToFileURL(path.join(sdk, 'client/stdio.js')).href);

let desktop;
let app;
const clients = [];
let page;
let exportsDir;
let mediaDir;

const press = (what, selector, text) => pressIn(page, what, selector, text);
const text = (selector) => page.evaluate(`document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);

/** A 16-bit mono WAV whose header claims one sample a second: 36 hours of "sound" in 259 kB. */
function oneHertzWav(file) {
  const data = 36 * 3600 * 2;
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(1, 24);
  header.writeUInt32LE(2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data, 40);
  writeFileSync(file, Buffer.concat([header, Buffer.alloc(data)]));
}

function seededProject(projectsDir, id, name, source, saveFolder) {
  const info = { duration: 3, hasAudio: true, hasVideo: true, width: 320, height: 180, frameRate: 25, videoCodec: 'h264', audioCodec: 'aac' };
  writeProjectFile(projectsDir, {
    id,
    name,
    transcript: {
      kind: 'video',
      sources: [{ id: 'talk', sourcePath: source, proxyPath: source, info }],
      clips: [{ id: 'c1', sourceId: 'talk', in: 0, out: 3, transcript: null, mask: null, trimmedGaps: [] }],
      output: { width: 320, height: 180, fps: 30, quality: 'small', saveFolder, fileName: name },
    },
  });
}

before(async () => {
  desktop = await startDesktop();
  const folders = projectFolders(desktop);
  mediaDir = folders.mediaDir;
  exportsDir = path.join(desktop.root, 'exports');
  mkdirSync(exportsDir);
  const pal = path.join(mediaDir, 'pal.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc2=s=320x180:r=25:d=3', '-f', 'lavfi', '-i', 'sine=f=440:d=3',
    '-shortest', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', pal,
  ]);
  writeFileSync(path.join(desktop.root, 'in-the-way'), 'a file, not a folder');
  seededProject(folders.projectsDir, 'gone', 'Gone folder', pal, path.join(desktop.root, 'no-such-folder'));
  seededProject(folders.projectsDir, 'inway', 'File in the way', pal, path.join(desktop.root, 'in-the-way'));
  app = await desktop.launch();
  page = await desktop.connect(app.port);
  await page.evaluate(`localStorage.setItem('ve_export_folder', ${JSON.stringify(exportsDir)}), true`);
});

after(async () => {
  for (const client of clients) await client.close().catch(() => undefined);
  await desktop?.stop();
});

test('a new project follows its 25 fps footage: the export comes out at 24 fps, the nearest of 24, 30 and 60', async () => {
  await press('the New project button', 'button[data-action="new-project"]');
  await press('Add media', 'button.lq-media-add', 'Add media');
  await answerFileDialog(desktop, app, path.join(mediaDir, 'pal.mp4'));
  await press('the quick add', '.lq-media-quick-add', 'Add pal to end');
  const file = await exportFromEditor(page, { timeoutMs: 120_000 });
  assert.equal(path.dirname(file), exportsDir);
  const rate = execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=r_frame_rate', '-of', 'csv=p=0', file], { encoding: 'utf8' }).trim();
  assert.equal(rate, '24/1');
  await closeExportDialog(page);
  await press('Home', '.lq-activity-left .lq-activity-button', 'Home');
});

test('an export into a folder that is not there, or that is a file, says so before anything renders', async () => {
  const cases = [
    ['Gone folder', `The folder ${path.join(desktop.root, 'no-such-folder')} does not exist. Choose another folder, then export again.`],
    ['File in the way', `${path.join(desktop.root, 'in-the-way')} is a file, not a folder. Choose a folder to save the export to, then export again.`],
  ];
  for (const [project, sentence] of cases) {
    await openProjectCard(page, project);
    await assert.rejects(exportFromEditor(page, { timeoutMs: 30_000 }), { said: sentence });
    await closeExportDialog(page);
    await press('Home', '.lq-activity-left .lq-activity-button', 'Home');
  }
  assert.equal(existsSync(path.join(desktop.root, 'no-such-folder')), false);
});

test('a pipe named .mp4 and a WAV claiming one sample a second are refused at once, saying what is wrong', async () => {
  const fifo = path.join(mediaDir, 'pipe.mp4');
  execFileSync('mkfifo', [fifo]);
  const slow = path.join(mediaDir, 'slow.wav');
  oneHertzWav(slow);
  await openProjectCard(page, 'Gone folder');
  await press('the Media view', '.lq-activity-left .lq-activity-button', 'Media');
  const notice = () => text('.lq-editor-notice p');
  const cases = [
    [fifo, 'pipe.mp4: not a regular file (a pipe, a device or a socket) — skipped'],
    [slow, 'slow.wav: its header claims a length the file is far too small to hold; it is damaged or mislabelled — skipped'],
  ];
  for (const [file, sentence] of cases) {
    const started = Date.now();
    await press('Add media', 'button.lq-media-add', 'Add media');
    await answerFileDialog(desktop, app, file);
    assert.equal(await waitFor('the notice', notice, 20_000), sentence);
    // The pipe is never opened: the probe's 60 s limit does not hold the import.
    assert.ok(Date.now() - started < 20_000);
    await press('Dismiss', '.lq-editor-notice button');
    await waitFor('the notice gone', async () => (await notice()) === null);
  }
  assert.deepEqual(readdirSync(exportsDir).filter((n) => n.includes('lumenquill-part')), []);
});

test("three tool servers on one project: an undo names the step it took back and says it was an assistant's, maybe another's", async () => {
  const server = path.join(desktop.appDataDir, 'mcp', 'lumenquill-agent');
  await waitFor('the installed tool server', () => existsSync(server), 30_000);
  for (const name of ['first', 'second', 'third']) {
    const client = new Client({ name: `e2e-${name}`, version: '1.0' });
    await client.connect(new StdioClientTransport({ command: server, args: [], env: desktop.env, stderr: 'ignore' }));
    clients.push(client);
  }
  const reply = async (client, name, args) => {
    const result = await client.callTool({ name, arguments: args }, undefined, { timeout: 60_000 });
    const said = result.content.find((c) => c.type === 'text')?.text ?? '';
    assert.notEqual(result.isError, true, `${name}: ${said}`);
    return said;
  };
  await waitFor('the application to answer', async () => (await clients[0].callTool({ name: 'app_status', arguments: {} })).isError !== true, 30_000, 500);
  // The project "Gone folder" is opened in the editor; each server reads the timeline, then splits it.
  await reply(clients[0], 'open_project', { projectId: 'gone' });
  for (const [i, client] of clients.entries()) {
    await reply(client, 'get_timeline', { projectId: 'gone' });
    await reply(client, 'split_at', { projectId: 'gone', at: 0.5 + i * 0.5 });
  }
  const undone = JSON.parse(await reply(clients[0], 'undo', { projectId: 'gone' }));
  assert.deepEqual(undone, {
    changed: true,
    message: `Undid one step: "Split a clip", an assistant's edit (this one's or another assistant's on the same project). Redo puts it back.`,
    undoneBy: 'assistant',
    undoneStep: 'Split a clip',
  });
});

test('the tool server refuses a title past the end of the timeline and an export folder with a newline, and names lose their NUL', async () => {
  const [client] = clients;
  const answer = async (name, args) => {
    const result = await client.callTool({ name, arguments: args }, undefined, { timeout: 60_000 });
    return { refused: result.isError === true, said: result.content.find((c) => c.type === 'text')?.text ?? '' };
  };
  await answer('get_timeline', { projectId: 'gone' });
  const late = await answer('add_text', { projectId: 'gone', at: 1e308, text: 'Late' });
  assert.equal(late.refused, true, late.said);
  assert.match(late.said, /^at must be within the timeline, from 0 to 3 seconds\.$/);
  const folder = await answer('export_video', { projectId: 'gone', settings: { folder: `${exportsDir}\nsecond line` } });
  assert.equal(folder.refused, true, folder.said);
  assert.match(folder.said, /settings\.folder holds a control character \(such as a newline or a tab\)/);
  const renamed = await answer('rename_project', { projectId: 'inway', name: 'Clean\u0000 name' });
  assert.equal(renamed.refused, false, renamed.said);
  const saved = JSON.parse(readFileSync(path.join(projectFolders(desktop).projectsDir, 'inway.json'), 'utf8'));
  assert.equal(saved.name, 'Clean name');
});
