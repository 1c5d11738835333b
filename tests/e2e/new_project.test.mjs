// A new user's first project in the real application, from an empty data folder: New project, a
// video of speech (festival's voice, three sentences with pauses of known length) imported through
// the file dialog and put on the timeline by its card's "+", Transcribe project with the built-in
// engine installed from the system's model folder. The clip stays on the timeline through the first
// transcription, and undo and redo cross it. Then the cuts: every word cut by Delete or by the
// selection bar's Delete lands (struck in the text, the saved storyline shorter by at least the
// word's stretch) before and after a word-gap removal and after the project is opened again; the
// word-gap removal, measured against the footage's own pauses, finds both and takes no speech, and a
// removed word comes back by its Restore offer. The tool server's create_project,
// add_media, add_to_timeline and transcribe_project make a transcribed project in the running
// application; in it a split at the ruler inside a word keeps the word, and cutting a piece's first
// word and then every word after it keeps them all shown as cut.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';

import {
  answerFileDialog,
  dragAcross,
  openProjectCard,
  press as pressIn,
  pressKey,
  projectFolders,
  startDesktop,
  transcriptWordBox,
  waitFor,
} from './desktop.mjs';

const SENTENCES = [
  'please open the project and play the video',
  'the price of the new camera is far too high',
  'we will meet again next week',
];
/** Silence before the first sentence, between the sentences, and after the last, in seconds. */
const LEAD = 0.6;
const PAUSES = [1.8, 2.4];
const TAIL = 0.8;

const sdk = path.resolve(import.meta.dirname, '../../bench/mcp_baseline/node_modules/@modelcontextprotocol/sdk/dist/esm');
const { Client } = await import(pathToFileURL(path.join(sdk, 'client/index.js')).href);
const { StdioClientTransport } = await import(pathToFileURL(path.join(sdk, 'client/stdio.js')).href);

let desktop;
let app;
let client;
let page;
let projectsDir;
let talkPath;
/** The footage as made: its length and each sentence's stretch of speech. */
let talk;

const press = (what, selector, text) => pressIn(page, what, selector, text);
const key = (...args) => pressKey(page, ...args);
const projectIds = () => readdirSync(projectsDir).filter((name) => name.endsWith('.json')).map((name) => name.slice(0, -5));
const readProject = (id) => JSON.parse(readFileSync(path.join(projectsDir, `${id}.json`), 'utf8')).transcript;
const storylineLength = (doc) => doc.clips.reduce((sum, clip) => sum + (clip.out - clip.in) / (clip.speed ?? 1), 0);
const duration = (file) =>
  Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', file], { encoding: 'utf8' }).trim());

/**
 * Renders the sentences with festival's HTS voice, each trimmed to its speech, joined by the pauses,
 * under a test picture, into `target`; the length and each sentence's [start, end] in seconds.
 */
function renderTalk(dir, target) {
  const parts = SENTENCES.map((sentence, i) => {
    const text = path.join(dir, `line${i}.txt`);
    execFileSync('sh', ['-c', 'printf "%s\\n" "$1" > "$2"', 'sh', sentence, text]);
    const raw = path.join(dir, `line${i}.raw.wav`);
    execFileSync('text2wave', ['-eval', '(voice_cmu_us_slt_arctic_hts)', '-o', raw, text]);
    const trimmed = path.join(dir, `line${i}.wav`);
    const trim = 'silenceremove=start_periods=1:start_threshold=-50dB';
    execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-i', raw, '-af', `${trim},areverse,${trim},areverse`, '-ar', '16000', '-ac', '1', trimmed]);
    rmSync(raw);
    return trimmed;
  });
  const silences = [LEAD, ...PAUSES, TAIL];
  const inputs = [];
  const chain = [];
  let at = 0;
  const spans = [];
  parts.forEach((file, i) => {
    inputs.push('-f', 'lavfi', '-i', `anullsrc=r=16000:cl=mono:d=${silences[i]}`, '-i', file);
    chain.push(`[${2 * i}:a][${2 * i + 1}:a]`);
    at += silences[i];
    const length = duration(file);
    spans.push({ start: at, end: at + length });
    at += length;
  });
  inputs.push('-f', 'lavfi', '-i', `anullsrc=r=16000:cl=mono:d=${TAIL}`);
  chain.push(`[${2 * parts.length}:a]`);
  const speech = path.join(dir, 'talk.wav');
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', ...inputs, '-filter_complex', `${chain.join('')}concat=n=${2 * parts.length + 1}:v=0:a=1`, speech]);
  const seconds = duration(speech);
  execFileSync('ffmpeg', [
    '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', `testsrc=d=${seconds}:r=25:s=320x180`, '-i', speech,
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-ar', '48000', '-shortest', target,
  ]);
  return { seconds: duration(target), spans };
}

const timelineCards = () => page.evaluate(`document.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id]').length`);
const panelWords = () =>
  page.evaluate(`[...document.querySelectorAll('.docEditor .docWord')].map((w) => ({ text: w.textContent, cut: w.classList.contains('cut') }))`);

async function showTranscript() {
  const shown = () =>
    page.evaluate(
      `document.querySelector('button[title="Transcript panel"]')?.getAttribute('aria-pressed') === 'true' && !document.querySelector('#left-panel').hidden`,
    );
  await waitFor('the transcript view', async () => {
    if (await shown()) return true;
    await press('the Transcript view', '.lq-activity-left .lq-activity-button', 'Transcript');
    return waitFor('the transcript view shown', shown, 2_000).catch(() => false);
  });
}

before(async () => {
  desktop = await startDesktop();
  const folders = projectFolders(desktop);
  projectsDir = folders.projectsDir;
  talkPath = path.join(folders.mediaDir, 'talk.mp4');
  talk = renderTalk(folders.mediaDir, talkPath);
  // The data folder holds nothing: no project, no model pack. The built-in engine installs its pack
  // from the system's model folder, as on a fresh machine.
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await client?.close().catch(() => undefined);
  await desktop?.stop();
});

/** The id of the project New project made, once opened; that of the project the tool server made. */
let firstId;
let projectId;

test('a new project with a clip added by "+" is transcribed, keeps its clip, and undo and redo cross the transcription', async () => {
  await waitFor('the New project button', () => page.evaluate(`document.querySelector('button[data-action="new-project"]') !== null`), 30_000);
  assert.deepEqual(projectIds(), []);
  await press('New project', 'button[data-action="new-project"]');
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
  firstId = await waitFor('the new project file', () => projectIds()[0]);

  await press('Add media', 'button.lq-media-add', 'Add media');
  await answerFileDialog(desktop, app, talkPath);
  await press('the card\'s "+"', '.lq-media-quick-add', 'Add talk to end');
  await waitFor('the clip on the timeline', async () => (await timelineCards()) === 1);
  await waitFor('the clip in the project file', () => readProject(firstId).clips?.length === 1, 15_000);

  await showTranscript();
  await press('Transcribe project', '.transcriptCta button[data-tx-action="start"]', 'Transcribe project');
  // The first run offers the pack's install; once it is there the run starts by itself.
  await press('Download and transcribe', '.lq-local-setup [data-setup-action="install"]');
  const words = await waitFor('the words in the panel', async () => {
    const list = await panelWords();
    return list.length > 0 && list;
  }, 120_000);
  const heard = words.map((w) => w.text.toLowerCase().replace(/[^a-z]/g, ''));
  const spoken = SENTENCES.join(' ').split(' ');
  assert.ok(spoken.filter((w) => heard.includes(w)).length * 3 >= spoken.length * 2, `heard "${heard.join(' ')}"`);
  assert.equal(await timelineCards(), 1);
  const saved = await waitFor('the words in the project file', () => {
    const doc = readProject(firstId);
    return doc.projectTranscript?.words?.length === words.length && doc;
  }, 15_000);
  assert.equal(saved.clips.length, 1);
  assert.ok(Math.abs(storylineLength(saved) - talk.seconds) < 0.05, `${storylineLength(saved)} s of ${talk.seconds} s`);

  // Undo goes back to the clip without words, redo brings the words back on it.
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the words gone from the panel', async () => (await panelWords()).length === 0);
  assert.equal(await timelineCards(), 1);
  await waitFor('the project file without words', () => {
    const doc = readProject(firstId);
    return doc.projectTranscript === null || doc.projectTranscript === undefined ? doc : false;
  }, 15_000).then((doc) => assert.equal(doc.clips.length, 1));
  await key('y', 'KeyY', 89, 2);
  await waitFor('the words back in the panel', async () => (await panelWords()).length === words.length);
  assert.equal(await timelineCards(), 1);
  await waitFor('the words back in the project file', () => readProject(firstId).projectTranscript?.words?.length === words.length, 15_000);
});

/** A frame of the footage: cut points snap outwards to frames, so a cut may keep that much more. */
const FRAME = 1 / 25;

const panelState = () =>
  page.evaluate(`(() => ({
    kept: [...document.querySelectorAll('.docEditor .docWord.kept')].map((w) => w.textContent),
    struck: [...document.querySelectorAll('.docEditor .docWord.cut')].map((w) => w.textContent),
    removed: [...document.querySelectorAll('.docEditor .docRemoved')].map((r) => r.textContent),
    selected: [...document.querySelectorAll('.docEditor .docSelection .docWord')].map((w) => w.textContent),
  }))()`);
const plain = (text) => text.toLowerCase().replace(/[^a-z']/g, '');
const shownCut = (state, text) => [...state.struck, ...state.removed.flatMap((r) => r.split(/\s+/))].map(plain).includes(text);

/** The document index of the kept word shown as `text` (unique in the footage), or null. */
const keptIndexOf = (text) =>
  page.evaluate(`(() => {
    for (const p of document.querySelectorAll('.docEditor .docPara')) {
      for (const w of p.querySelectorAll('.docWord.kept')) {
        if (w.textContent.toLowerCase().replace(/[^a-z']/g, '') === ${JSON.stringify(text)}) return Number(p.getAttribute('data-first')) + Number(w.getAttribute('data-word'));
      }
    }
    return null;
  })()`);

/** How much of the source stretch [from, to] the saved clips still play. */
const covered = (doc, from, to) =>
  doc.clips.reduce((sum, clip) => sum + Math.max(0, Math.min(to, clip.out) - Math.max(from, clip.in)), 0);

/**
 * Cuts the kept word `text` by a pointer drag across it and Delete (`how` "key") or the selection
 * bar's Delete ("bar"); checks that it lands: struck in the text, no longer among the kept words,
 * and the saved storyline shorter by at least its own stretch and by no more than the room between
 * the kept words around it. The project's words as saved give the times.
 */
async function cutWord(text, how) {
  const before = readProject(firstId);
  const words = before.projectTranscript.words;
  const cutBases = new Set(before.cutIds.map((id) => id.split('@@')[0]));
  const word = words.find((w) => plain(w.text) === text);
  const kept = words.filter((w) => !cutBases.has(w.id) && w !== word);
  const previous = kept.filter((w) => w.sourceEnd <= word.sourceStart + 1e-6).at(-1);
  const next = kept.find((w) => w.sourceStart >= word.sourceEnd - 1e-6);
  const room = (next?.sourceStart ?? talk.seconds) - (previous?.sourceEnd ?? 0);

  const index = await waitFor(`the kept word "${text}"`, () => keptIndexOf(text));
  const box = await waitFor(`where "${text}" is drawn`, () => transcriptWordBox(page, index));
  await dragAcross(page, { x: box.left + 1, y: box.y }, { x: box.right - 1, y: box.y }, 6);
  await waitFor(`"${text}" selected`, async () => JSON.stringify((await panelState()).selected.map(plain)) === JSON.stringify([text]));
  if (how === 'key') await key('Delete', 'Delete', 46);
  else await press('the selection bar\'s Delete', '.docHoverMenu .btnHoverCut--cut');
  const after = await waitFor(`the cut of "${text}" in the project file`, () => {
    const doc = readProject(firstId);
    return storylineLength(doc) < storylineLength(before) - 1e-6 && doc;
  }, 15_000).catch(async (error) => {
    throw new Error(`${error.message}; the panel shows ${JSON.stringify(await panelState())}`);
  });
  const shorter = storylineLength(before) - storylineLength(after);
  const stretch = word.sourceEnd - word.sourceStart;
  assert.ok(shorter >= stretch - 2 * FRAME, `"${text}" (${stretch.toFixed(3)} s) took ${shorter.toFixed(3)} s off`);
  assert.ok(shorter <= room + 2 * FRAME, `"${text}" took ${shorter.toFixed(3)} s off, with ${room.toFixed(3)} s between its neighbours`);
  assert.ok(after.cutIds.some((id) => id.split('@@')[0] === word.id), JSON.stringify(after.cutIds));
  // Shown once, struck: not also among the kept words.
  await waitFor(`"${text}" struck in the text`, async () => {
    const now = await panelState();
    return shownCut(now, text) && !now.kept.map(plain).includes(text);
  });
  return { word, shorter };
}

/** What the word-gap removal of the cuts case found and did, for the case that checks it against the footage. */
const gapRemoval = {};

/** The words of the footage a recogniser reliably hears, each once: the cuts below take them. */
const TARGETS = ['again', 'camera', 'project', 'price', 'video', 'meet', 'high'];

test('every cut lands: by Delete and by the selection bar, after a word-gap removal and after reopening', async () => {
  assert.ok(firstId, 'the first case made the project');
  const saved = readProject(firstId);
  const heard = saved.projectTranscript.words.map((w) => plain(w.text));
  const targets = TARGETS.filter((t) => heard.filter((h) => h === t).length === 1);
  assert.ok(targets.length >= 6, `heard ${heard.join(' ')}`);
  const [first, second, third, fourth, fifth, sixth] = targets;

  await cutWord(first, 'key');
  await cutWord(second, 'bar');

  // The word gaps longer than 1 s: the two pauses between the sentences, as the footage was made.
  const gapsBefore = readProject(firstId);
  await press('Remove word gaps', '.transcriptToolbar button', '⏱ Remove word gaps');
  gapRemoval.status = await waitFor('the counted gaps', () =>
    page.evaluate(`document.querySelector('#silence-panel .silenceBar__status')?.textContent ?? null`));
  gapRemoval.before = gapsBefore;
  assert.notEqual(gapRemoval.status, 'No word gaps found');
  await press('Remove the word gaps', '#silence-panel [data-word-gap-remove]');
  gapRemoval.after = await waitFor('the shorter storyline in the project file', () => {
    const doc = readProject(firstId);
    return storylineLength(doc) < storylineLength(gapsBefore) - 0.1 && doc;
  }, 15_000);

  await cutWord(third, 'key');
  await cutWord(fourth, 'bar');

  // Opened again, the project still takes every cut.
  await press('Home', '.lq-activity-left .lq-activity-button', 'Home');
  const name = JSON.parse(readFileSync(path.join(projectsDir, `${firstId}.json`), 'utf8')).name;
  await openProjectCard(page, name);
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
  await showTranscript();
  await cutWord(fifth, 'key');
  await cutWord(sixth, 'bar');
});

test('the word-gap removal finds the two pauses of the footage and takes no speech', () => {
  assert.ok(gapRemoval.after, 'the cuts case removed the word gaps');
  const times = gapRemoval.before.projectTranscript.words.map((w) => `${w.text}@${w.sourceStart.toFixed(2)}-${w.sourceEnd.toFixed(2)}`).join(' ');
  // Each pause less the 0.1 s kept before a word and the 0.6 s after one is more than 1 s.
  assert.equal(gapRemoval.status, '2 word gaps found', `pauses end at ${talk.spans.map((s) => s.end.toFixed(2)).join(', ')} s; the words as heard: ${times}`);
  const taken = storylineLength(gapRemoval.before) - storylineLength(gapRemoval.after);
  const pauses = PAUSES.reduce((sum, pause) => sum + pause, 0);
  assert.ok(taken <= pauses + 2 * FRAME, `removed ${taken.toFixed(3)} s of ${pauses} s of pauses`);
  for (const span of talk.spans) {
    const lost = covered(gapRemoval.before, span.start, span.end) - covered(gapRemoval.after, span.start, span.end);
    assert.ok(lost < 2 * FRAME, `the gap removal took ${lost.toFixed(3)} s of the speech at ${span.start.toFixed(2)} s`);
  }
});

test('a removed word comes back by its Restore offer, and cuts land after it', async () => {
  const first = 'camera';
  // A restore through the removed word's Restore offer puts its stretch back.
  const restoring = readProject(firstId);
  const run = await waitFor(`the removed "${first}"`, () =>
    page.evaluate(`(() => {
      const run = [...document.querySelectorAll('.docEditor .docRemoved')].find((r) => r.textContent.toLowerCase().includes(${JSON.stringify(first)}));
      if (!run) return null;
      const box = run.getBoundingClientRect();
      return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
    })()`));
  const offer = '.docHoverMenu[aria-label="Removed words tools"] button[aria-label="Restore removed words"]';
  await waitFor('the Restore offer', async () => {
    for (const dx of [-2, 2]) await page.client.Input.dispatchMouseEvent({ type: 'mouseMoved', x: run.x + dx, y: run.y, button: 'none', buttons: 0 });
    return page.evaluate(`document.querySelector(${JSON.stringify(offer)}) !== null`);
  });
  await press('Restore', offer);
  const restored = await waitFor(`"${first}" back in the project file`, () => {
    const doc = readProject(firstId);
    return storylineLength(doc) > storylineLength(restoring) + 1e-6 && doc;
  }, 15_000);
  assert.ok(storylineLength(restored) > storylineLength(restoring) + 0.2);
  await waitFor(`"${first}" kept again`, async () => (await panelState()).kept.map(plain).includes(first));

  await cutWord('next', 'key');
});

test("the tool server's create_project, add_media, add_to_timeline and transcribe_project give a transcribed project", async () => {
  // The real tool server the application installed, started as an assistant's client starts it.
  client = new Client({ name: 'e2e-client', version: '1.0' });
  const installed = path.join(desktop.appDataDir, 'mcp', 'lumenquill-agent');
  await client.connect(new StdioClientTransport({ command: installed, args: [], env: desktop.env, stderr: 'ignore' }));
  const reply = (result) => result.content.find((c) => c.type === 'text')?.text ?? '';
  const call = async (name, args) => {
    const result = await client.callTool({ name, arguments: args }, undefined, { timeout: 120_000 });
    assert.notEqual(result.isError, true, `${name}: ${reply(result)}`);
    return reply(result);
  };
  const before = new Set(projectIds());
  await call('create_project', { name: 'Assistant talk' });
  projectId = await waitFor('the new project file', () => projectIds().find((id) => !before.has(id)));
  await waitFor('the new project open', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
  const added = JSON.parse(await call('add_media', { projectId, paths: [talkPath] }));
  assert.equal(added.sourceIds.length, 1, JSON.stringify(added));
  await call('add_to_timeline', { projectId, sourceIds: added.sourceIds });
  await waitFor('the clip in the project file', () => readProject(projectId).clips?.length === 1, 15_000);

  const started = await call('transcribe_project', { projectId });
  assert.doesNotMatch(started, /no audible audio/i);
  await waitFor('the run to finish', async () => {
    const status = JSON.parse(await call('transcription_status', { projectId }));
    assert.notEqual(status.status, 'failed', JSON.stringify(status));
    return status.status === 'done' || (status.status === 'idle' && readProject(projectId).projectTranscript?.words?.length > 0);
  }, 120_000, 500);
  const saved = await waitFor('the words in the project file', () => {
    const doc = readProject(projectId);
    return doc.projectTranscript?.words?.length > 0 && doc;
  }, 15_000);
  const heard = saved.projectTranscript.words.map((w) => plain(w.text));
  const spoken = SENTENCES.join(' ').split(' ');
  assert.ok(spoken.filter((w) => heard.includes(w)).length * 3 >= spoken.length * 2, `heard "${heard.join(' ')}"`);
  assert.equal(saved.clips.length, 1);
  assert.ok(Math.abs(storylineLength(saved) - talk.seconds) < 0.05);
  assert.equal(await timelineCards(), 1);
});

const mouseAt = async (x, y) => {
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
    await page.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
  }
};
const playheadAt = () => page.evaluate(`Number(document.querySelector('.timelinePlayheadCaret')?.getAttribute('aria-valuenow') ?? NaN)`);

test('a split inside a word keeps the word, and cutting a word and every word after it in its piece keeps them all restorable', async () => {
  assert.ok(projectId, 'the tool server case made the project');
  await showTranscript();
  const doc = readProject(projectId);
  const words = doc.projectTranscript.words;
  const total = words.length;
  await waitFor('the words in the panel', async () => (await panelState()).kept.length === total).catch(async (error) => {
    throw new Error(`${error.message}: ${total} words saved, the panel keeps ${JSON.stringify(await panelState())}`);
  });

  // The playhead is put in the middle of the longest word by a click on the ruler (its scale read
  // from two clicks), and S splits there: the split goes to a word gap and the word stays.
  const longest = words.reduce((a, b) => (b.sourceEnd - b.sourceStart > a.sourceEnd - a.sourceStart ? b : a));
  const ruler = await page.evaluate(`(() => { const r = document.querySelector('.timelineRuler').getBoundingClientRect(); return { left: r.left, width: r.width, y: r.top + r.height / 2 }; })()`);
  const at = async (x) => {
    await mouseAt(x, ruler.y);
    return waitFor('the playhead moved', async () => {
      const t = await playheadAt();
      return Number.isFinite(t) && t;
    });
  };
  const x1 = ruler.left + 20;
  const x2 = ruler.left + Math.min(ruler.width - 20, 600);
  const t1 = await at(x1);
  const t2 = await at(x2);
  const middle = (longest.sourceStart + longest.sourceEnd) / 2;
  await at(x1 + ((middle - t1) / (t2 - t1)) * (x2 - x1));
  const playhead = await playheadAt();
  assert.ok(playhead > longest.sourceStart + 0.02 && playhead < longest.sourceEnd - 0.02, `playhead ${playhead} in ${JSON.stringify(longest)}`);
  await key('s', 'KeyS', 83);
  const split = await waitFor('the split in the project file', () => {
    const now = readProject(projectId);
    return now.clips.length === 2 && now;
  }, 15_000);
  const point = split.clips[0].out;
  assert.ok(point <= longest.sourceStart + 1e-6 || point >= longest.sourceEnd - 1e-6, `split at ${point} inside ${JSON.stringify(longest)}`);
  assert.equal((await panelState()).kept.length, total);

  // In the second piece: its first word, then every word after it, each cut by a drag and Delete.
  const second = words.filter((w) => w.sourceStart >= split.clips[1].in - 1e-6);
  assert.ok(second.length >= 4, JSON.stringify(second));
  const firstIndex = total - second.length;
  const select = async (from, to) => {
    const a = await waitFor('the first word', () => transcriptWordBox(page, from));
    const b = await waitFor('the last word', () => transcriptWordBox(page, to));
    await dragAcross(page, { x: a.left + 1, y: a.y }, { x: b.right - 1, y: b.y }, 8);
    await waitFor('the selection', async () => (await panelState()).selected.length === to - from + 1);
  };
  await select(firstIndex, firstIndex);
  await key('Delete', 'Delete', 46);
  await waitFor('the first cut', () => readProject(projectId).cutIds.length === 1, 15_000);
  await waitFor('the panel after the first cut', async () => (await panelState()).kept.length === total - 1);
  await select(firstIndex, total - 2);
  await key('Delete', 'Delete', 46);
  const cut = await waitFor('every word of the piece cut', () => {
    const now = readProject(projectId);
    return now.cutIds.length === second.length && now;
  }, 15_000).catch(() => {
    throw new Error(`the cut ids ${JSON.stringify(readProject(projectId).cutIds)} name ${second.length} words`);
  });
  assert.deepEqual(new Set(cut.cutIds.map((id) => id.split('@@')[0])), new Set(second.map((w) => w.id)));
  // Each cut word is still shown, struck, and no word is lost from the text.
  const state = await waitFor('the panel after the cuts', async () => {
    const now = await panelState();
    return now.kept.length === total - second.length && now;
  });
  const shown = [...state.struck, ...state.removed.flatMap((r) => r.split(/\s+/).filter(Boolean))];
  assert.equal(shown.length, second.length, JSON.stringify(state));
});
