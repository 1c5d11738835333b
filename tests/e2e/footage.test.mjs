// An assistant takes a folder of footage from scan to transcribed, opened and edited projects in
// the running application, without a restart: an MCP client (the official SDK) drives the tool
// server the application installed, the application transcribes the footage with our speech
// worker, and every project the tool server writes opens at once and shows on the home screen.
// The footage is speech rendered by festival's HTS voice over a test picture, in two files whose
// names differ only in letter case. Last, the tool server's refusals of damaged project files and
// of a bridge folder that another user owns (the application's refusal too), against the same
// running application.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, chownSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';

import { endedNow, invokeIn, projectFolders, startDesktop, waitFor } from './desktop.mjs';
import { renderPhrases, scriptWords } from './speech_fixtures.mjs';

const sdk = path.resolve(import.meta.dirname, '../../bench/mcp_baseline/node_modules/@modelcontextprotocol/sdk/dist/esm');
const { Client } = await import(pathToFileURL(path.join(sdk, 'client/index.js')).href);
const { StdioClientTransport } = await import(pathToFileURL(path.join(sdk, 'client/stdio.js')).href);

// Two takes whose names differ only in letter case; each says something else, with a long pause in
// the middle of the lower-case one for the word-gap tool.
const UPPER = { file: 'Take.mp4', phrases: ['good morning everyone'], silences: [0.6, 0.8] };
const LOWER = { file: 'take.mp4', phrases: ['the weather is lovely today', 'we walked along the river'], silences: [0.6, 2.5, 0.8] };

let desktop;
let app;
let page;
let client;
let folder;
let projectsDir;
/** Each take's spoken words and length, as rendered. */
const spoken = {};
/** The projects the tool server made, by the road that made them. */
const made = {};

const text = (result) => result.content.find((c) => c.type === 'text')?.text ?? '';
const readProject = (id) => JSON.parse(readFileSync(path.join(projectsDir, `${id}.json`), 'utf8'));

async function call(name, args = {}) {
  const result = await client.callTool({ name, arguments: args }, undefined, { timeout: 180_000 });
  assert.notEqual(result.isError, true, `${name}: ${text(result)}`);
  return result;
}
const callJson = async (name, args) => JSON.parse(text(await call(name, args)));
const refusal = async (name, args) => {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.isError, true, `${name} was not refused: ${text(result)}`);
  return text(result);
};

/** A take: the rendered speech under a test picture, as one H.264 + AAC file. */
function makeTake({ file, phrases, silences }) {
  const wav = path.join(desktop.root, `${file}.wav`);
  const rendered = renderPhrases(phrases, silences, wav);
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc=d=${rendered.duration}:r=25:s=320x180`,
    '-i', wav, '-shortest', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', path.join(folder, file),
  ]);
  rmSync(wav);
  spoken[file] = { words: phrases.flatMap(scriptWords), duration: rendered.duration, phrases: rendered.phrases };
}

/** The share of `expected` words that `heard` holds, in any order: how well the recogniser did. */
function recall(expected, heard) {
  const pool = heard.flatMap((w) => scriptWords(w.text ?? w));
  return expected.filter((word) => pool.includes(word)).length / expected.length;
}

const cardNames = () =>
  page.evaluate(`[...document.querySelectorAll('.lq-project-card .lq-project-name')].map((b) => b.textContent)`);

/** The editor shows `id` as the tool server's open reported it, read from its own presence record. */
async function shownInEditor(id) {
  const presence = path.join(desktop.appDataDir, 'visual-agent', 'editor-presence.json');
  return waitFor(`the editor to show ${id}`, () => existsSync(presence) && JSON.parse(readFileSync(presence, 'utf8')).projectId === id, 30_000);
}

before(async () => {
  desktop = await startDesktop();
  ({ projectsDir } = projectFolders(desktop));
  folder = path.join(desktop.root, 'footage', 'Harbour walk');
  mkdirSync(folder, { recursive: true });
  makeTake(UPPER);
  makeTake(LOWER);
  app = await desktop.launch();
  page = await desktop.connect(app.port);
  // The free method on this computer, from the pack the system's model makes without a network.
  const installed = await invokeIn(page, 'install_local_engine');
  assert.equal(installed.ok, true, installed.error);

  const server = path.join(desktop.appDataDir, 'mcp', 'lumenquill-agent');
  await waitFor('the installed tool server', () => existsSync(server) && existsSync(path.join(path.dirname(server), 'install.json')), 30_000);
  client = new Client({ name: 'e2e-footage', version: '1.0' });
  await client.connect(new StdioClientTransport({ command: server, args: [], env: desktop.env, stderr: 'ignore' }));
  // The main window's request loop starts a little after the window shows.
  await waitFor('the application to answer', async () => (await client.callTool({ name: 'app_status', arguments: {} })).isError !== true, 30_000, 500);
});

after(async () => {
  await client?.close().catch(() => undefined);
  await desktop?.stop();
});

test('scan_folder, the brief and transcribe_footage: the application transcribes both takes and the words are saved beside them', async () => {
  const scan = await callJson('scan_folder', { folder });
  const scanned = JSON.stringify(scan);
  for (const { file } of [UPPER, LOWER]) assert.ok(scanned.includes(file), `scan_folder lists ${file}: ${scanned}`);
  await call('record_brief', { folder, contentType: 'talking', note: 'A walk by the harbour, talking to the camera' });

  const started = await callJson('transcribe_footage', { folder });
  assert.equal(started.files, 2, JSON.stringify(started));
  assert.match(started.runId, /^\d+-\d+$/);

  // The run goes through its stages to the end, and the words are saved when it is followed.
  let status;
  const until = Date.now() + 240_000;
  do {
    status = await callJson('transcription_status', { folder, waitSec: 20 });
  } while (status.status === 'running' && Date.now() < until);
  assert.equal(status.status, 'done', JSON.stringify(status));
  assert.equal(status.savedFiles, 2);
  assert.deepEqual(status.folderTranscripts, { done: 2 });
  const store = JSON.parse(readFileSync(path.join(folder, '.lumenquill', 'transcripts.json'), 'utf8'));
  assert.deepEqual(Object.keys(store.files).sort(), ['Take.mp4', 'take.mp4']);

  // The words heard are the takes' words.
  const all = [...store.files['Take.mp4'].words, ...store.files['take.mp4'].words];
  assert.ok(recall([...spoken['Take.mp4'].words, ...spoken['take.mp4'].words], all) >= 0.5, all.map((w) => w.text).join(' '));
});

// Each take is heard on its own: a recogniser that counted only the frames it kept would give every
// word after a pause too early, and the first words of the second file at the end of the first.
test('each take keeps its own words, at the times they were rendered', async () => {
  for (const { file } of [UPPER, LOWER]) {
    const heard = (await callJson('get_source_transcript', { folder, file })).words ?? [];
    assert.ok(recall(spoken[file].words, heard) >= 0.5, `${file}: heard "${heard.map((w) => w.text).join(' ')}"`);
    const other = file === UPPER.file ? LOWER.file : UPPER.file;
    assert.ok(recall(spoken[other].words, heard) < 0.5, `${file} holds words of ${other}: ${heard.map((w) => w.text).join(' ')}`);
    // In the file's own seconds: each word of the script that was heard lies where it was rendered.
    const rendered = spoken[file].phrases.flatMap((phrase) => phrase.words);
    for (const word of heard) {
      const same = rendered.filter((w) => scriptWords(w.text)[0] === scriptWords(word.text)[0]);
      if (same.length === 0) continue;
      const near = same.some((truth) => word.sourceStart < truth.end + 0.2 && word.sourceEnd > truth.start - 0.2);
      assert.ok(near, `${JSON.stringify(word)} vs ${JSON.stringify(same)}`);
    }
  }
});

test('start_folder_project, then create_edit_project with a plan naming take.mp4: the started project is filled with that file, not Take.mp4', async () => {
  const sheet = await callJson('orientation_sheet', { folder });
  assert.ok(JSON.stringify(sheet).includes('take.mp4'));
  await call('record_orientation', {
    folder,
    checks: [UPPER, LOWER].map(({ file }) => ({ file, turn: 0, evidence: 'the test card reads level, its text upright' })),
  });

  const startedText = text(await call('start_folder_project', { folder }));
  const project = await waitFor('the started project file', () => readdirSync(projectsDir).find((name) => /^[^.]+\.json$/.test(name))?.replace('.json', ''));
  made.started = project;
  assert.ok(startedText.includes(project) || startedText.includes('Harbour walk'), startedText);
  await shownInEditor(project);
  // Both files are in the media pool: one name in other letter case is another file.
  const media = await waitFor('both files in the media pool', async () => {
    const pool = JSON.parse(text(await call('get_media', { projectId: project })));
    const names = (pool.media ?? pool).map((m) => path.basename(m.path ?? m.sourcePath ?? '')).sort();
    return names.length === 2 && names;
  }, 30_000);
  assert.deepEqual(media, ['Take.mp4', 'take.mp4']);

  const length = spoken['take.mp4'].duration;
  const plan = await callJson('create_edit_project', { folder, selections: [{ file: 'take.mp4', in: 0.2, out: length - 0.2 }] });
  assert.equal(plan.projectId, project, JSON.stringify(plan));
  const timeline = await waitFor('the planned clip on the timeline', async () => {
    const answer = await callJson('get_timeline', { projectId: project });
    return answer.clips?.length === 1 && answer;
  }, 30_000);
  const clip = timeline.clips[0];
  assert.equal(clip.file, 'take.mp4', JSON.stringify(clip));
  assert.ok(Math.abs(clip.sourceIn - 0.2) < 0.05 && Math.abs(clip.sourceOut - (length - 0.2)) < 0.05, JSON.stringify(clip));
});

test('create_edit_project again, create_talking_project and import_folder write new projects that open at once and show on the home screen', async () => {
  const before = new Set(readdirSync(projectsDir));
  const version = await callJson('create_edit_project', { folder, name: 'Harbour short', selections: [{ file: 'Take.mp4', in: 0, out: spoken['Take.mp4'].duration }] });
  made.version = version.projectId;
  // Opened at once: no "Created, but Lumenquill did not open it" note.
  assert.deepEqual([version.note, version.editorReady], [undefined, true], JSON.stringify(version));
  assert.notEqual(made.version, made.started);
  assert.ok(!before.has(`${made.version}.json`));
  await shownInEditor(made.version);
  const versionClips = readProject(made.version).transcript.clips;
  assert.equal(versionClips.length, 1);
  assert.equal(path.basename(readProject(made.version).transcript.sources.find((s) => s.id === versionClips[0].sourceId).sourcePath), 'Take.mp4');

  const talking = await call('create_talking_project', { folder, name: 'Harbour talk' });
  const talkingReply = JSON.parse(text(talking));
  made.talking = talkingReply.projectId;
  assert.deepEqual([talkingReply.note, talkingReply.editorReady], [undefined, true], JSON.stringify(talkingReply));
  await shownInEditor(made.talking);
  // Every video of the shape goes on whole, in recording order, with the footage words attached.
  const talkingDoc = readProject(made.talking).transcript;
  assert.equal(talkingDoc.clips.length, 2);
  const attached = talkingDoc.projectTranscript?.words ?? talkingDoc.clips.flatMap((c) => c.transcript?.words ?? []);
  assert.ok(recall([...spoken['Take.mp4'].words, ...spoken['take.mp4'].words], attached) >= 0.5, `words attached: ${attached.length}`);

  const imported = await call('import_folder', { folder, name: 'Harbour raw' });
  const importedReply = JSON.parse(text(imported));
  made.imported = importedReply.projectId;
  assert.deepEqual([importedReply.note, importedReply.editorReady], [undefined, true], JSON.stringify(importedReply));
  await shownInEditor(made.imported);
  assert.equal(readProject(made.imported).transcript.clips.length, 2);

  // The application lists them all without a restart: open_project finds them, and the home shows them.
  const opened = await callJson('open_project', { projectId: made.talking });
  assert.notEqual(opened.error, true);
  await shownInEditor(made.talking);
  const listed = await callJson('list_projects');
  for (const id of Object.values(made)) assert.ok(listed.some((p) => p.id === id), `list_projects holds ${id}`);
  await call('close_project');
  const names = await waitFor('every card on the home screen', async () => {
    const shown = await cardNames();
    return ['Harbour short', 'Harbour talk', 'Harbour raw'].every((name) => shown.includes(name)) && shown;
  }, 30_000);
  assert.equal(names.length, Object.keys(made).length, JSON.stringify(names));
});

test('export_subtitles of the talking project: the recognised words, timed on the edit', async () => {
  const id = made.talking;
  await call('open_project', { projectId: id });
  await shownInEditor(id);
  const clips = (await callJson('get_timeline', { projectId: id })).clips;
  const length = clips.reduce((sum, c) => sum + (c.end - c.start), 0);
  const target = path.join(desktop.root, 'harbour talk.srt');
  await call('export_subtitles', { projectId: id, format: 'srt', path: target });
  const srt = readFileSync(target, 'utf8');
  const ends = [...srt.matchAll(/--> (\d\d):(\d\d):(\d\d),(\d\d\d)/g)].map(([, h, m, sec, ms]) => Number(h) * 3600 + Number(m) * 60 + Number(sec) + Number(ms) / 1000);
  assert.ok(ends.length >= 1, srt);
  assert.ok(Math.max(...ends) <= length + 0.05, `the last cue ends at ${Math.max(...ends)} on a ${length} s edit`);
  assert.ok(recall([...spoken['Take.mp4'].words, ...spoken['take.mp4'].words], srt.split(/\s+/)) >= 0.5, srt);
  assert.match(await refusal('export_subtitles', { projectId: id, format: 'srt', path: target }), /exist/i);
});

test('remove_word_gaps and move_lines in a project written beside the running application: the pause goes, then the second sentence and its picture go first', async () => {
  // The words of take.mp4 at the times they were rendered, one sentence a line.
  const take = path.join(folder, 'take.mp4');
  const { duration, phrases } = spoken['take.mp4'];
  const words = phrases.flatMap((phrase, p) => {
    const texts = phrase.text.split(' ');
    return phrase.words.map((word, i) => ({
      id: `w${p}-${i}`,
      text: `${i === 0 ? texts[i][0].toUpperCase() + texts[i].slice(1) : texts[i]}${i === texts.length - 1 ? '.' : ''}`,
      sourceId: 's1',
      sourceStart: word.start,
      sourceEnd: word.end,
      originClipId: 'c1',
    }));
  });
  assert.deepEqual(phrases.map((p) => p.words.length), phrases.map((p) => p.text.split(' ').length));
  writeFileSync(path.join(projectsDir, 'lines.json'), JSON.stringify({
    id: 'lines', name: 'Two lines', createdAt: 1_700_000_000_000, updatedAt: 1_700_000_100_000, version: 5,
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: take, proxyPath: take, info: { duration, hasVideo: true, hasAudio: true, width: 320, height: 180, frameRate: 25 } }],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: duration, transcript: null, mask: null, trimmedGaps: [] }],
      projectTranscript: { words },
      cutIds: [],
      output: { width: 320, height: 180, fps: 25, quality: 'small' },
    },
  }));
  await call('open_project', { projectId: 'lines' });
  await shownInEditor('lines');
  const answer = await call('get_transcript', { projectId: 'lines' });
  const [marker, ...lines] = answer.content.map((c) => c.text)[1].split('\n');
  assert.deepEqual(lines, ['1| The weather is lovely today.', '2| We walked along the river.']);

  // The 2.5 s pause between the sentences is the one word gap over 1.5 s; the tool keeps some
  // breathing room around the words, so it removes at most the pause.
  const storyline = async () => (await callJson('get_timeline', { projectId: 'lines' })).clips;
  const lengthOf = (clips) => clips.reduce((sum, c) => sum + (c.end - c.start), 0);
  const pause = phrases[1].onset - phrases[0].end;
  const preview = await callJson('remove_word_gaps', { projectId: 'lines', thresholdSec: 1.5 });
  assert.equal(preview.applied, false);
  assert.equal(preview.gaps, 1, JSON.stringify(preview));
  assert.ok(preview.removedSec > 1 && preview.removedSec <= pause + 0.001, `${preview.removedSec} of a ${pause} s pause`);
  const removed = await callJson('remove_word_gaps', { projectId: 'lines', thresholdSec: 1.5, apply: true });
  assert.equal(removed.changed, true, JSON.stringify(removed));
  const shorter = await waitFor('the shorter storyline', async () => {
    const total = lengthOf(await storyline());
    return total < duration - 1 && total;
  });
  assert.ok(Math.abs(duration - shorter - preview.removedSec) < 0.01, `${duration} - ${shorter} vs ${preview.removedSec}`);

  const reread = await call('get_transcript', { projectId: 'lines' });
  const moved = await call('move_lines', { projectId: 'lines', marker: reread.content.map((c) => c.text)[1].split('\n')[0], fromLine: 2, toLine: 2, beforeLine: 1 });
  assert.notEqual(JSON.parse(text(moved)).changed, false, text(moved));
  const after = await call('get_transcript', { projectId: 'lines' });
  assert.deepEqual(after.content.map((c) => c.text)[1].split('\n').slice(1), ['1| We walked along the river.', '2| The weather is lovely today.']);
  // The picture moved with the words: the storyline now starts in the second sentence's stretch.
  const clips = (await callJson('get_timeline', { projectId: 'lines' })).clips;
  const holding = (at) => clips.find((c) => c.sourceIn <= at && at < c.sourceOut);
  const [second, first] = [holding(phrases[1].onset + 0.05), holding(phrases[0].onset + 0.05)];
  assert.ok(second && first && second !== first, JSON.stringify(clips));
  assert.ok(second.start < first.start, `the second sentence plays first: ${JSON.stringify(clips)}`);
});

test('damaged project files are listed with their reason, and the tool server keeps answering', async () => {
  writeFileSync(path.join(projectsDir, 'marked.json'), `\ufeff${JSON.stringify({ id: 'marked', name: 'Marked' })}`);
  writeFileSync(path.join(projectsDir, 'far.json'), '{"id":"far","name":"Far","transcript":{"sources":[{"info":{"duration":1e400}}]}}');
  const listed = await callJson('list_projects');
  const byId = Object.fromEntries(listed.map((entry) => [entry.id, entry]));
  assert.deepEqual(byId.marked, {
    error: 'The project file cannot be read: syntax error while parsing value - unexpected byte-order mark at line 1 column 1',
    id: 'marked',
    openInEditor: false,
  });
  assert.match(byId.far.error, /^The project file cannot be read: number overflow parsing '1e400'/);
  for (const name of ['inspect_project', 'get_media']) assert.match(await refusal(name, { projectId: 'far' }), /1e400|open/i, name);
  // Still serving after them.
  assert.ok((await callJson('list_projects')).some((p) => p.id === made.talking));
  rmSync(path.join(projectsDir, 'marked.json'));
  rmSync(path.join(projectsDir, 'far.json'));
});

/** The page's console lines from now on, each as its arguments' texts joined by spaces. */
async function pageConsole() {
  const lines = [];
  page.client.Runtime.consoleAPICalled(({ args }) => lines.push(args.map((a) => a.value ?? a.description ?? '').join(' ')));
  await page.client.Runtime.enable();
  return lines;
}

test('a bridge folder another user owns is refused, not trusted, by the tool server and by the application', async () => {
  const bridge = path.join(desktop.appDataDir, 'visual-agent');
  const { uid, gid, mode } = statSync(bridge);
  const lines = await pageConsole();
  const planted = path.join(bridge, '_app.agent-request.json');
  const theirs = `The bridge folder ${bridge} belongs to another user, so Lumenquill will not use it.`;
  try {
    chownSync(bridge, 4242, 4242);
    chmodSync(bridge, 0o777);
    const refused = await refusal('app_status', {});
    assert.equal(refused, `The bridge folder ${bridge} belongs to another user, so the tool server will not use it. Ask the user to remove it and restart Lumenquill.`);
    assert.equal(statSync(bridge).mode & 0o777, 0o777, 'their folder is left as it is');

    // The application's side: a request the other user put there is not run, and neither a
    // result nor a presence record is written there, though both loops keep ticking.
    assert.deepEqual(await invokeIn(page, 'agent_bridge_folder'), { ok: false, error: theirs });
    const sentAtMs = Date.now();
    writeFileSync(planted, JSON.stringify({
      requestId: `${sentAtMs}-4242-1`, version: 1, command: 'rename_project', projectId: made.talking,
      name: 'Renamed by another user', sentAtMs, expiresAtMs: sentAtMs + 120_000,
    }));
    const refusedLines = (what) => lines.filter((line) => line.startsWith(what) && line.includes(theirs)).length;
    // A presence write or a request that was under way at the change of hands has ended once
    // each has been refused once; from then on nothing in the folder may change.
    await waitFor('a refused presence write and a refused take', () => refusedLines('[agent-bridge] presence') >= 1 && refusedLines('[agent-bridge] request failed') >= 1, 30_000);
    const snapshot = () => Object.fromEntries(readdirSync(bridge).map((name) => [name, readFileSync(path.join(bridge, name), 'utf8')]));
    const before = snapshot();
    const [presences, takes] = [refusedLines('[agent-bridge] presence'), refusedLines('[agent-bridge] request failed')];
    await waitFor('another refused presence write and take', () => refusedLines('[agent-bridge] presence') > presences && refusedLines('[agent-bridge] request failed') > takes, 30_000);
    assert.deepEqual(snapshot(), before, 'the application changed a file in their folder');
    assert.ok(existsSync(planted), 'their request was taken');
    assert.equal(readProject(made.talking).name, 'Harbour talk');
  } finally {
    rmSync(planted, { force: true });
    chownSync(bridge, uid, gid);
    chmodSync(bridge, mode & 0o777);
  }
  await waitFor('the application again', async () => {
    const answer = await client.callTool({ name: 'app_status', arguments: {} });
    return answer.isError !== true;
  }, 15_000);
  assert.equal(readProject(made.talking).name, 'Harbour talk');
});

// The user closes the window while the editor shows a project: from that moment the tool server
// takes Lumenquill for closed, so a project it makes is saved for the next start rather than sent
// to an application that is gone, and it shows and opens once Lumenquill is back.
test('after the user closes Lumenquill the tool server knows it at once, and a project it makes then opens on the next start', async () => {
  await call('open_project', { projectId: made.talking });
  await shownInEditor(made.talking);
  const bridge = path.join(desktop.appDataDir, 'visual-agent');
  assert.deepEqual(await desktop.closeWindow(await desktop.mainWindow(), 'the application to end', () => endedNow(app)), { code: 0, signal: null });
  assert.deepEqual(readdirSync(bridge).filter((name) => name.endsWith('-presence.json')), []);
  const asked = Date.now();
  assert.equal(await refusal('app_status', {}), 'Lumenquill is not running. Ask the user to open the Lumenquill app, then retry.');
  assert.ok(Date.now() - asked < 5_000, `app_status took ${Date.now() - asked} ms`);

  const later = await callJson('import_folder', { folder, name: 'Harbour later' });
  assert.equal(later.note, 'Created and saved. Lumenquill is not running: ask the user to open it, then call open_project.', JSON.stringify(later));
  assert.equal(later.editorReady, undefined);
  const files = readProject(later.projectId).transcript;
  const names = files.clips.map((clip) => path.basename(files.sources.find((s) => s.id === clip.sourceId).sourcePath));
  assert.deepEqual(names.sort(), ['Take.mp4', 'take.mp4']);

  app = await desktop.launch();
  page = await desktop.connect(app.port);
  await waitFor('the card of the project made while closed', async () => (await cardNames()).includes('Harbour later'), 30_000);
  await waitFor('the application to answer', async () => (await client.callTool({ name: 'app_status', arguments: {} })).isError !== true, 30_000, 500);
  await call('open_project', { projectId: later.projectId });
  await shownInEditor(later.projectId);
  assert.equal((await callJson('get_timeline', { projectId: later.projectId })).clips.length, 2);
});

