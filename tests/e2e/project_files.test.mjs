// Hostile project files in the projects folder of one running application: damaged JSON, a byte
// order mark, numbers out of range, deep nesting, a huge name and duration, wrong types, and a
// project whose sources name paths the application will not open. Each is looked at on the home
// screen, pressed there and opened by the tool server (the official MCP SDK client); the
// application keeps running, each file opens or is refused with a sentence, and no file it could
// not open is rewritten. A file written by hand, whose source carries no version stamp, shows its
// footage on its card, and one of an older version keeps what it holds when its first edit saves it.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';

import {
  chooseMenuItem,
  dragAcross,
  makeTestVideo,
  openMenu,
  press,
  pressKey,
  projectFolders,
  showTranscriptView,
  sleep,
  startDesktop,
  transcriptWordBox,
  waitFor,
} from './desktop.mjs';
import { readPng } from './pixels.mjs';
import { panelState } from './transcript_fixtures.mjs';

const sdk = path.resolve(import.meta.dirname, '../../bench/mcp_baseline/node_modules/@modelcontextprotocol/sdk/dist/esm');
const { Client } = await import(pathToFileURL(path.join(sdk, 'client/index.js')).href);
const { StdioClientTransport } = await import(pathToFileURL(path.join(sdk, 'client/stdio.js')).href);

const OPEN_FAILED = 'That project could not be opened.';
/** The words of the older project's clip: "three" is cut in the file, the pause after "one" trimmed. */
const OLD_TEXTS = ['one', 'two', 'three', 'four', 'five', 'six'];
/** The colour of the hand-written project's footage. */
const GREEN = [32, 192, 64];
const envelope = (id, name, transcript) => JSON.stringify({ id, name, createdAt: 1_700_000_000_000, updatedAt: 1_700_000_100_000, version: 5, transcript });

// Each hostile file, and whether the application can make a project of it at all: a file that is
// no JSON this system reads (the one rule of the pages, the core's list and the tool server) is
// refused, one it can read opens with what it holds. `listed` is the card's name where the core's
// list reads none of the file, and `sameReason` where the home screen gives the tool server's reason
// word for word (the pages' own JSON parser words a syntax error its own way).
const HOSTILE = [
  { id: 'torn', name: 'Torn', text: '{"id":"torn","name":"Torn","transcript":{"sources":[', opens: false },
  { id: 'marked', name: 'Marked', listed: 'marked', sameReason: true, text: `\ufeff${envelope('marked', 'Marked', {})}`, opens: false },
  { id: 'far', name: 'Far', sameReason: true, text: envelope('far', 'Far', { sources: [] }).replace('"sources":[]', '"sources":[{"id":"s1","sourcePath":"/x.mp4","info":{"duration":1e400}}]'), opens: false },
  { id: 'nan', name: 'Not a number', text: envelope('nan', 'Not a number', {}).replace('"transcript":{}', '"transcript":{"headGapSec":NaN}'), opens: false },
  // Deep nesting in a field no reader looks at: still past what any of them reads.
  { id: 'deep', name: 'Deep', sameReason: true, text: envelope('deep', 'Deep', {}).replace('"transcript":{}', `"transcript":{"extra":${'['.repeat(100_000)}${']'.repeat(100_000)}}`), opens: false },
  {
    id: 'vast',
    name: 'Vast',
    // The old layout: one source and no clips, whose duration is near the largest number.
    text: envelope('vast', 'Vast', { mediaLabel: 'x'.repeat(3_000_000), media: { sourcePath: '/v/vast.mp4', info: { duration: 1e308, hasVideo: true, hasAudio: true } } }),
    opens: true,
  },
  { id: 'types', name: 'Types', text: envelope('types', 'Types', { sources: 'none', clips: { a: 1 }, headGapSec: 'long', output: [] }), opens: true },
];

let desktop;
let page;
let client;
let projectsDir;
let mediaDir;
/** Each project file's bytes as written, to compare after it was looked at and opened. */
const written = new Map();
let paths;
/** The footage of the hand-written project. */
let handFootage;
let devices;

const text = (result) => result.content.find((c) => c.type === 'text')?.text ?? '';
const cardNames = () => page.evaluate(`[...document.querySelectorAll('.lq-project-card .lq-project-name')].map((b) => b.textContent.trim())`);
const onHome = () => page.evaluate(`document.querySelector('.lq-project-card') !== null && document.querySelector('.lq-titlebar .lq-project-name-text') === null`);

function writeProject(id, textOfFile) {
  const file = path.join(projectsDir, `${id}.json`);
  writeFileSync(file, textOfFile);
  written.set(id, readFileSync(file));
}

const refusalShown = () =>
  page.evaluate(`[...document.querySelectorAll('[role="status"], [role="alert"]')].some((e) => e.textContent.includes(${JSON.stringify(OPEN_FAILED)}))`);

/** The user takes the application back from the assistant, whose last call holds it. */
async function takeOver() {
  const button = `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Take over')`;
  if (!(await page.evaluate(`${button} !== undefined`))) return;
  await press(page, 'Take over', 'button', 'Take over');
  await waitFor('the assistant to let go', async () => page.evaluate(`${button} === undefined`));
}

/** Presses a project's card on the home screen, once it is scrolled into view and stands still. */
async function pressCard(name) {
  await takeOver();
  let last = null;
  await waitFor(`the card of ${name} in view, standing still`, async () => {
    const box = await page.evaluate(`(() => {
      const card = document.querySelector(${JSON.stringify(`button.lq-project-name[aria-label="Open ${name}"]`)});
      card?.scrollIntoView({ block: 'center' });
      const r = card?.getBoundingClientRect();
      return r ? r.x + ',' + r.y : null;
    })()`);
    const still = box !== null && box === last;
    last = box;
    return still;
  }, 30_000, 250);
  await press(page, 'the project card', 'button.lq-project-name', `Open ${name}`);
}

/** The processes whose command line names one of `files` (a probe or a decoder reading it). */
function readersOf(files) {
  const readers = [];
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    let command = '';
    try {
      command = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
    } catch {
      continue;
    }
    if (files.some((file) => command.split('\0').includes(file))) readers.push(command.replaceAll('\0', ' '));
  }
  return readers;
}

/** The assistant may go on. */
async function resumeAssistant() {
  await press(page, 'Resume AI', 'button', 'Resume AI');
  await waitFor('the assistant to answer again', async () => (await client.callTool({ name: 'app_status', arguments: {} })).isError !== true, 30_000, 500);
}

async function backHome() {
  if (await onHome()) return;
  await takeOver();
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'close-project');
  await waitFor('the home screen', onHome, 30_000);
}

before(async () => {
  desktop = await startDesktop();
  ({ projectsDir, mediaDir } = projectFolders(desktop));
  // A real take in a folder whose path is 300 characters long, which Linux opens.
  const deep = path.join(mediaDir, 'd'.repeat(150), 'e'.repeat(300 - mediaDir.length - 150 - 'take.mp4'.length - 3));
  mkdirSync(deep, { recursive: true });
  const take = path.join(deep, 'take.mp4');
  assert.equal(take.length, 300);
  makeTestVideo(take, 2);
  const info = { duration: 2, hasVideo: true, hasAudio: true, width: 320, height: 180, frameRate: 25 };
  paths = {
    long: take,
    tooLong: `${mediaDir}/${'n'.repeat(5000)}.mp4`,
    lineBreak: `${mediaDir}/take\n2.mp4`,
    parent: `${deep}/../${path.basename(deep)}/take.mp4`,
  };
  // Sources that are no files: links to devices that never end, and a pipe nobody writes.
  devices = { zero: path.join(mediaDir, 'zero.mp4'), random: path.join(mediaDir, 'random.mp4'), pipe: path.join(mediaDir, 'pipe.mp4') };
  symlinkSync('/dev/zero', devices.zero);
  symlinkSync('/dev/urandom', devices.random);
  execFileSync('mkfifo', [devices.pipe]);
  const sources = Object.entries({ ...paths, ...devices }).map(([id, sourcePath]) => ({ id, sourcePath, info }));
  const clips = sources.map((s, i) => ({ id: `c${i}`, sourceId: s.id, in: 0, out: 2 }));
  writeProject('paths', envelope('paths', 'Paths', { sources, clips }));
  // Two sound projects, of the older layout (one source, no clips) and of the current one, written
  // with spacing and key order of their own, so that any rewrite shows in their bytes.
  const kept = path.join(mediaDir, 'kept.mp4');
  makeTestVideo(kept, 2);
  const spaced = (id, name, transcript) =>
    JSON.stringify({ version: 5, name, id, updatedAt: 1_700_000_100_000, createdAt: 1_700_000_000_000, transcript }, null, 3);
  writeProject('older', spaced('older', 'Older layout', { media: { sourcePath: kept, info }, mediaLabel: 'kept.mp4' }));
  writeProject('current', spaced('current', 'Current layout', { sources: [{ id: 's1', sourcePath: kept, info }], clips: [{ id: 'c1', sourceId: 's1', in: 0, out: 2 }] }));
  for (const { id, text: textOfFile } of HOSTILE) writeProject(id, textOfFile);
  // A project written by hand: its source's facts without the file's version stamp.
  const green = path.join(mediaDir, 'green.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `color=c=0x${GREEN.map((v) => v.toString(16).padStart(2, '0')).join('')}:s=320x180:r=25:d=3`,
    '-f', 'lavfi', '-i', 'sine=f=440:d=3', '-shortest', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', green,
  ]);
  handFootage = green;
  // A project of an older version: each clip with its own words and keep mask, the export rate
  // under its older key, a clip's looks, a picture clip and a clip on a track above.
  const talk = path.join(mediaDir, 'talk.mp4');
  makeTestVideo(talk, 8);
  const card = path.join(mediaDir, 'card.png');
  execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'color=c=red:s=320x180', '-frames:v', '1', card]);
  const oldWords = OLD_TEXTS.map((text, i) => ({ i, text, start: 0.5 + i, end: 0.9 + i }));
  writeProject('oldtalk', JSON.stringify({
    id: 'oldtalk', name: 'Older talk', createdAt: 1_600_000_000_000, updatedAt: 1_600_000_100_000, version: 4,
    transcript: {
      sources: [
        { id: 's1', sourcePath: talk, addedAt: 1_600_000_000_500, info: { duration: 8, hasAudio: true, hasVideo: true, width: 320, height: 180, frameRate: 25 } },
        { id: 's2', sourcePath: card, info: { duration: 5, hasAudio: false, hasVideo: false, isImage: true, width: 320, height: 180 } },
      ],
      clips: [
        { id: 'c1', sourceId: 's1', in: 0, out: 8, transcript: { sourceId: 's1', duration: 8, words: oldWords, segments: [] }, mask: '2,1,3', trimmedGaps: [0], volume: 150, transform: { x: 10, y: -5, scale: 120, rotation: 0 }, fadeInSec: 0.5 },
        { id: 'c2', sourceId: 's2', in: 0, out: 2, linked: false, audioEnabled: false, fit: 'fill' },
      ],
      liftedClips: [{ id: 'u1', sourceId: 's1', in: 0, out: 1, connectStartSec: 0, videoTrack: 1, linked: false, audioEnabled: false, opacity: 50 }],
      mediaLabel: 'talk.mp4 +1 more',
      output: { width: 1920, height: 1080, exportFps: 30, quality: 'small', loudness: 'podcast', fileName: 'my cut' },
    },
  }));
  writeProject('hand', envelope('hand', 'By hand', { sources: [{ id: 's1', sourcePath: green, info: { ...info, duration: 3 } }], clips: [{ id: 'c1', sourceId: 's1', in: 0, out: 3 }] }));

  const app = await desktop.launch();
  page = await desktop.connect(app.port);
  const server = path.join(desktop.appDataDir, 'mcp', 'lumenquill-agent');
  await waitFor('the installed tool server', () => existsSync(server) && existsSync(path.join(path.dirname(server), 'install.json')), 30_000);
  client = new Client({ name: 'e2e-project-files', version: '1.0' });
  await client.connect(new StdioClientTransport({ command: server, args: [], env: desktop.env, stderr: 'ignore' }));
  await waitFor('the application to answer', async () => (await client.callTool({ name: 'app_status', arguments: {} })).isError !== true, 30_000, 500);
  await waitFor('the home screen listing the readable projects', async () => (await cardNames()).includes('Paths'), 30_000);
});

after(async () => {
  await client?.close().catch(() => undefined);
  await desktop?.stop();
});

test('a hand-written project whose source has no version stamp shows its footage on its card, and is left as it was', async () => {
  const frame = readPng(execFileSync('ffmpeg', ['-v', 'error', '-i', handFootage, '-frames:v', '1', '-f', 'image2pipe', '-vcodec', 'png', '-'])).at(0.5, 0.5);
  let last = null;
  const still = await waitFor('the still of By hand drawn in view, standing still', async () => {
    const box = await page.evaluate(`(() => {
      const card = document.querySelector('.lq-project-card[data-project-id="hand"]');
      card?.scrollIntoView({ block: 'center' });
      const image = card?.querySelector('img.lq-project-still-picture');
      const r = image?.getBoundingClientRect();
      return image?.complete && image.naturalWidth > 0 && r.width > 20 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;
    })()`);
    const steady = box !== null && JSON.stringify(box) === JSON.stringify(last);
    last = box;
    return steady && box;
  }, 30_000, 250);
  const shot = readPng(Buffer.from((await page.client.Page.captureScreenshot({ format: 'png', clip: { ...still, width: 2, height: 2, scale: 1 } })).data, 'base64'));
  const off = Math.max(...['r', 'g', 'b'].map((c) => Math.abs(shot.pixel[c] - frame[c])));
  assert.ok(off <= 24, `the card shows ${JSON.stringify(shot.pixel)}, the footage's first frame ${JSON.stringify(frame)}`);
  assert.deepEqual(readFileSync(path.join(projectsDir, 'hand.json')), written.get('hand'));
});

test('a project whose sources name paths it will not open shows them missing with the reason', async () => {
  const opened = await client.callTool({ name: 'open_project', arguments: { projectId: 'paths' } });
  assert.notEqual(opened.isError, true, text(opened));
  // The tool server names the same sources, and refuses such paths itself with what is wrong.
  const media = JSON.stringify(JSON.parse(text(await client.callTool({ name: 'get_media', arguments: { projectId: 'paths' } }))));
  for (const sourcePath of Object.values({ ...paths, ...devices })) assert.ok(media.includes(JSON.stringify(sourcePath)), `get_media names ${sourcePath.slice(0, 80)}`);
  for (const [bad, sentence] of [
    [paths.lineBreak, 'paths[0] holds a line break or another control character, which no file path may hold; pass the path without it.'],
    [paths.tooLong, 'paths[0] is longer than this system lets a path be; move the file to a folder with a shorter path.'],
    [paths.parent, 'paths[0] holds a ".." part; pass the file\'s own absolute path without it.'],
  ]) {
    const refused = await client.callTool({ name: 'add_media', arguments: { projectId: 'paths', paths: [bad] } });
    assert.equal(refused.isError, true, text(refused));
    assert.ok(text(refused).includes(sentence), text(refused));
  }

  // The user looks at the media pool: the 300-character path is no problem on Linux and is found;
  // the others are listed as missing, each with why.
  await takeOver();
  // The press is made again until the view shows: the first may land while the assistant's hold
  // is still being lifted.
  await waitFor('the Media view', async () => {
    if (await page.evaluate(`document.querySelector('.lq-left-view[data-view="media"]')?.hidden === false`)) return true;
    await press(page, 'the Media view', '.lq-activity-left .lq-activity-button', 'Media');
    return false;
  }, 30_000, 1_000);
  const missing = await waitFor('the missing files with their reasons', async () => {
    const rows = await page.evaluate(`[...document.querySelectorAll('.lq-media-missing li')].map((li) => [li.querySelector('span')?.textContent, li.querySelector('.lq-media-missing-reason')?.textContent ?? ''])`);
    return rows.length === 6 && rows;
  });
  assert.deepEqual(missing, [
    [`${'n'.repeat(5000)}.mp4`, 'Its path is too long for this system — move the file to a folder with a shorter path, then locate it.'],
    ['take\n2.mp4', 'Its path holds a line break, which Lumenquill does not open — rename the file or its folder, then locate it.'],
    ['take.mp4', 'Its path holds a “..” folder, which Lumenquill does not open — locate the file in its own folder.'],
    ['zero.mp4', ''],
    ['random.mp4', ''],
    ['pipe.mp4', ''],
  ]);
  // Nothing of the application reads them: no probe waits on the pipe or reads a device.
  assert.deepEqual(readersOf(Object.values(devices)), []);
  await backHome();
  // Looked at and probed, not edited: the file is as it was.
  assert.deepEqual(readFileSync(path.join(projectsDir, 'paths.json')), written.get('paths'));
  await resumeAssistant();
});

test('opening a project never rewrites it, of the older layout or the current one; an edit then saves', async () => {
  await takeOver();
  for (const [id, name] of [['older', 'Older layout'], ['current', 'Current layout']]) {
    await backHome();
    await pressCard(name);
    await waitFor(`the editor of ${name} with its clip`, () =>
      page.evaluate(`document.querySelector('.lq-titlebar .lq-project-name-text')?.textContent === ${JSON.stringify(name)} && document.querySelector('.timelineClipCard[data-lane="video"]') !== null`),
    );
    // Past the save delay, several times over, with the source probed meanwhile: nothing was written.
    await sleep(3 * 700 + 1_000);
    assert.deepEqual(readFileSync(path.join(projectsDir, `${id}.json`)), written.get(id), `${name} is kept byte for byte`);

    // The user deletes the clip: that change is saved.
    const card = '.timelineClipCard[data-lane="video"]';
    await press(page, 'the clip card', card);
    await waitFor('the clip selected', () => page.evaluate(`document.querySelector('${card}')?.getAttribute('aria-pressed') === 'true'`));
    await pressKey(page, 'Delete', 'Delete', 46);
    const saved = await waitFor(`${name} saved with its clip gone`, () => {
      const now = JSON.parse(readFileSync(path.join(projectsDir, `${id}.json`), 'utf8'));
      return Array.isArray(now.transcript.clips) && now.transcript.clips.length === 0 && now;
    });
    assert.deepEqual([saved.id, saved.name], [id, name]);
  }
  await backHome();
  await resumeAssistant();
});

test('each hostile project file opens or is refused with a sentence, through open_project and on the home screen, and is left as it was', async () => {
  // The assistant first, while it holds the application; then the user, who takes it back.
  for (const { id, name, opens } of HOSTILE) {
    const result = await client.callTool({ name: 'open_project', arguments: { projectId: id } });
    if (opens) assert.notEqual(result.isError, true, `${name}: ${text(result)}`);
    else assert.ok(result.isError === true && /[a-z].*\.$/i.test(text(result).trim()), `${name} is refused with a sentence: ${text(result)}`);
  }
  const listing = JSON.parse(text(await client.callTool({ name: 'list_projects', arguments: {} })));
  const serverReasons = new Map();
  for (const { id, name, opens } of HOSTILE) {
    const entry = listing.find((p) => p.id === id);
    assert.ok(entry, `${name} is in list_projects`);
    if (!opens) assert.match(entry.error ?? '', /^The project file cannot be read: /, name);
    else assert.equal(entry.error, undefined, name);
    serverReasons.set(id, entry.error?.replace('The project file cannot be read: ', ''));
  }
  await client.callTool({ name: 'close_project', arguments: {} });
  await waitFor('the home screen', onHome, 30_000);

  await takeOver();
  const listed = await cardNames();
  for (const { id, name: opensAs, listed: listedAs, sameReason, opens } of HOSTILE) {
    const name = listedAs ?? opensAs;
    await backHome();
    assert.ok(listed.includes(name), `${name} is on the home screen: ${listed.join(', ')}`);
    await pressCard(name);
    const outcome = await waitFor(`${name} to open or be refused`, async () => {
      if (await page.evaluate(`document.querySelector('.lq-titlebar .lq-project-name-text')?.textContent === ${JSON.stringify(name)}`)) return 'opened';
      return (await refusalShown()) && 'refused';
    });
    assert.equal(outcome, opens ? 'opened' : 'refused', name);
    if (outcome === 'refused') {
      // Dismissed, so that a refusal seen after the next press is that file's.
      await press(page, 'Dismiss notification', '.lq-snackbar[role="alert"] .lq-snackbar-close', 'Dismiss notification');
      await waitFor('the refusal to go', async () => !(await refusalShown()));
      // The card says why.
      const reason = await waitFor(`the reason on the card of ${name}`, () =>
        page.evaluate(`document.querySelector('.lq-project-card[data-project-id="${id}"] .lq-project-unreadable')?.textContent ?? false`),
      );
      assert.match(reason, /^This project file cannot be read: ./, name);
      if (sameReason) assert.equal(reason, `This project file cannot be read: ${serverReasons.get(id)}`, name);
    }
  }
  await backHome();
  // Neither a refused file nor one that opened and was not edited is written.
  for (const { id, name } of HOSTILE) assert.deepEqual(readFileSync(path.join(projectsDir, `${id}.json`)), written.get(id), `${name} is left as it was`);
});

test('a project of an older version keeps its words, cuts, looks and export settings when its first edit saves it', async () => {
  await takeOver();
  await backHome();
  await pressCard('Older talk');
  await showTranscriptView(page);
  const shown = await waitFor('the words, "three" struck through', async () => {
    const { words } = await panelState(page);
    return words.length === OLD_TEXTS.length && words;
  }, 20_000);
  assert.deepEqual(shown.filter((w) => w.cut).map((w) => w.text), ['three']);
  // The user cuts "five".
  const five = await waitFor('the word "five"', () => transcriptWordBox(page, 4));
  await dragAcross(page, { x: five.left + 2, y: five.y }, { x: five.right - 2, y: five.y });
  await waitFor('"five" selected', async () => (await panelState(page)).selected.join() === 'five');
  await pressKey(page, 'Delete', 'Delete', 46);
  const file = path.join(projectsDir, 'oldtalk.json');
  const saved = await waitFor('the first save', () => !readFileSync(file).equals(written.get('oldtalk')) && JSON.parse(readFileSync(file, 'utf8')), 15_000);
  const doc = saved.transcript;
  assert.deepEqual([saved.id, saved.name, saved.createdAt, saved.version], ['oldtalk', 'Older talk', 1_600_000_000_000, 5]);
  // Every word, the one cut in the file still cut with the new one, the trimmed pause still trimmed.
  const textOf = new Map(doc.projectTranscript.words.map((w) => [w.id, w.text]));
  assert.deepEqual([...textOf.values()], OLD_TEXTS);
  const named = (ids) => [...new Set(ids.map((id) => textOf.get(id.split('@@')[0])))].sort();
  assert.deepEqual(named(doc.cutIds), ['five', 'three']);
  assert.deepEqual(named(doc.trimmedGapIds), ['one']);
  // The clip's looks on each piece the cut left, its fade on the first; the picture clip and the clip above as they were.
  const pieces = doc.clips.filter((c) => c.sourceId === 's1');
  assert.equal(pieces.length, 2);
  for (const piece of pieces) assert.deepEqual([piece.volume, piece.transform], [150, { x: 10, y: -5, scale: 120, rotation: 0 }], piece.id);
  assert.equal(pieces[0].fadeInSec, 0.5);
  const picture = doc.clips.find((c) => c.sourceId === 's2');
  assert.deepEqual([picture.in, picture.out, picture.linked, picture.audioEnabled, picture.fit], [0, 2, false, false, 'fill']);
  assert.deepEqual(doc.liftedClips.map((c) => [c.id, c.in, c.out, c.connectStartSec, c.videoTrack, c.opacity]), [['u1', 0, 1, 0, 1, 50]]);
  // The export settings, the rate read from its older key; the label and when the file was added.
  assert.deepEqual([doc.output.fps, doc.output.quality, doc.output.loudness, doc.output.fileName], [30, 'small', 'podcast', 'my cut']);
  assert.equal(doc.mediaLabel, 'talk.mp4 +1 more');
  assert.equal(doc.sources.find((s) => s.id === 's1').addedAt, 1_600_000_000_500);
  await backHome();
});
