// Transcription runs that are cut short or go wrong, in the real application with our speech worker
// and, for the online services, a local HTTPS server of the test's own answering as they do. Speech
// is festival's HTS voice with pauses, so every word's time is known. The key panel names, for each
// service, its own reason when the service refuses a key. A long local run stopped by the
// application's sudden end leaves the project as it was and is taken up again after a restart,
// reusing the parts that had finished; a run whose worker ends keeps the finished parts and says
// so, and Retry transcribes the rest, taking the failure's notice away; a kept-warm worker that
// ends while idle is replaced by a fresh one for the next run; an online service that refuses the
// key, answers what is not JSON or keeps failing leaves the project without words and says why;
// a project of several clips gets each clip's words on that clip, a clip added later through
// Transcribe new parts; and a run whose clips an undo takes away writes nothing into the emptied
// timeline, its words coming with the redo that brings the clips back, the later redos kept.

import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  APP_ID,
  answerFileDialog,
  chooseMenuItem,
  invokeIn,
  makeCertificates,
  openMenu,
  openProjectCard,
  press,
  pressKey,
  pressSteady,
  projectFolders,
  serverRequests,
  showTranscriptView,
  sleep,
  startDesktop,
  startHttpsServer,
  testServicesEnv,
  waitFor,
  writeProjectFile,
} from './desktop.mjs';
import { SENTENCES, alignWords, renderPhrases, savedTranscriptionParts, speechWorkers } from './speech_fixtures.mjs';

// About two minutes of speech: five parts of the built-in engine, each a second or two of work.
const LONG = [...SENTENCES, ...SENTENCES, ...SENTENCES, ...SENTENCES];
const KEYRING_PASSWORD = 'lq-e2e-runs-keyring';

let desktop;
let app;
let page;
let folder;
let server;
let projectsDir;
let mediaDir;
// The speech of each project.
let long;
let talk;
let short;
let several;
let again;

const readProject = (id) => JSON.parse(readFileSync(path.join(projectsDir, `${id}.json`), 'utf8')).transcript;
const savedChunks = () => savedTranscriptionParts(desktop);
/** The transcription scratch files in the application's work folder. */
const scratchFiles = () => {
  const work = path.join(desktop.cacheHome, APP_ID, 'work');
  return existsSync(work) ? readdirSync(work).filter((name) => /\.(kept|chunk\d+)\./.test(name)) : [];
};
const workers = () => speechWorkers(desktop);
const runStatus = () => page.evaluate(`document.querySelector('[data-tx-status]')?.textContent ?? null`);
const runError = () => page.evaluate(`document.querySelector('[data-tx-error]')?.textContent ?? null`);
/** The texts of the notices on screen (not those leaving), with their tones. */
const notices = () =>
  page.evaluate(`[...document.querySelectorAll('.lq-snackbar[data-state="open"]')].map((n) => [n.dataset.tone, n.querySelector('.lq-snackbar-message').textContent])`);

/**
 * Speech of `phrases` in a WAV of the footage folder and the project source for it, with the facts
 * and the file's version stamp that the application records when it imports the file.
 */
function spokenSource(id, phrases, pause) {
  const file = path.join(mediaDir, `${id}.wav`);
  const truth = renderPhrases(phrases, [0.5, ...phrases.slice(1).map(() => pause), 0.5], file, { rate: 16000 });
  const { size, mtimeMs } = statSync(file);
  const stream = { audioCodec: 'pcm_s16le', audioSampleRate: 16000, audioChannels: 1, audioBitrate: 256000, audioBitDepth: 16 };
  const info = {
    duration: Number(truth.duration.toFixed(6)),
    hasVideo: false,
    hasAudio: true,
    ...stream,
    audioStreamIndex: 0,
    audioStreams: [{ index: 0, ...stream }],
    sizeBytes: size,
    sourceVersion: `${size}:${Math.floor(mtimeMs)}`,
  };
  return { truth, source: { id, sourcePath: file, info } };
}

const clipOf = (id, sourceId, start, end) => ({ id, sourceId, in: start, out: end, transcript: null, mask: null, trimmedGaps: [] });

function writeAudioProject(id, name, sources, clips) {
  writeProjectFile(projectsDir, { id, name, transcript: { kind: 'audio', sources, clips, output: {} } });
}

/** Every stored word of `clipId` on `source`, and each at the time it was spoken there. */
function assertSpokenTimes(doc, clipId, { truth, source }, { minShare = 0.9 } = {}) {
  const clip = doc.clips.find((c) => c.id === clipId);
  const said = truth.words.filter((w) => w.start >= clip.in - 1e-6 && w.end <= clip.out + 1e-6);
  const words = doc.projectTranscript.words.filter((w) => w.id.startsWith(`${clipId}:`));
  for (const word of words) assert.equal(word.sourceId, source.id, `${word.id} "${word.text}" stored on ${word.sourceId}`);
  const matched = alignWords(words.map((w) => ({ text: w.text, start: w.sourceStart, end: w.sourceEnd })), said);
  assert.ok(matched.length >= said.length * minShare, `clip ${clipId}: heard "${words.map((w) => w.text).join(' ')}"`);
  for (const { heard, truth: spoken } of matched) {
    assert.ok(Math.abs(heard.start - spoken.start) <= 0.15, `${clipId}: "${heard.text}" stored at ${heard.start.toFixed(2)} s, spoken at ${spoken.start.toFixed(2)} s`);
  }
}

async function launchApp() {
  app = await desktop.launch({ env: testServicesEnv(server.port) });
  page = await desktop.connect(app.port);
}

/** Sends the online services' requests to the test's server; the setting lives in browser storage. */
async function useTestServices() {
  const base = `https://127.0.0.1:${server.port}`;
  await page.evaluate(`(() => {
    localStorage.setItem('ve_transcription_services', JSON.stringify({ scribeBase: '${base}', openRouterBase: '${base}', geminiBase: '${base}', geminiDomain: '127.0.0.1' }));
    return true;
  })()`);
}

async function openTranscriptionSettings() {
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'settings');
  await pressSteady(page, 'the Transcription section', '.lq-settings-sidebar button[data-section="transcription"]');
  await waitFor('the method list', () => page.evaluate(`document.querySelector('input[name="lq-transcription-method"]:checked') !== null`));
}

async function closeSettings() {
  await pressKey(page, 'Escape', 'Escape', 27);
  await waitFor('the closed settings', () => page.evaluate(`document.querySelector('.lq-settings') === null`));
}

async function chooseMethod(id) {
  await openTranscriptionSettings();
  await press(page, `the ${id} method`, `.lq-method[data-method="${id}"] input`);
  await waitFor(`${id} chosen`, () => page.evaluate(`document.querySelector('input[name="lq-transcription-method"]:checked')?.value === ${JSON.stringify(id)}`));
  await closeSettings();
}

/** Opens the project `name` from the home screen (the editor's Home button first when one is open). */
async function openProject(name) {
  const inEditor = await page.evaluate(`document.querySelector('.lq-editor-grid') !== null`);
  if (inEditor) await press(page, 'Home', '.lq-activity-left .lq-activity-button', 'Home');
  await openProjectCard(page, name);
  await showTranscriptView(page);
}

/** Waits until no run is shown any more and returns what the bar says then. */
async function settledRun(timeoutMs = 120_000) {
  await waitFor('the run to start', async () => (await runStatus()) !== null || (await runError()) !== null, 15_000).catch(() => {});
  await waitFor('the run to end', async () => (await runStatus()) === null, timeoutMs, 100);
  return { error: await runError() };
}

before(async () => {
  folder = mkdtempSync(path.join(os.tmpdir(), 'lq-e2e-runs-'));
  makeCertificates(folder);
  server = await startHttpsServer(folder);
  desktop = await startDesktop();
  ({ projectsDir, mediaDir } = projectFolders(desktop));
  long = spokenSource('long', LONG, 3);
  writeAudioProject('long', 'Long talk', [long.source], [clipOf('c1', 'long', 0, long.truth.duration)]);
  talk = spokenSource('talk', LONG, 2.5);
  writeAudioProject('talk', 'Worker talk', [talk.source], [clipOf('c1', 'talk', 0, talk.truth.duration)]);
  short = spokenSource('short', ['please open the project', 'save a copy of the file'], 1);
  writeAudioProject('cloud', 'Cloud talk', [short.source], [clipOf('c1', 'short', 0, short.truth.duration)]);
  const a = spokenSource('sa', SENTENCES.slice(0, 3), 1.5);
  const b = spokenSource('sb', SENTENCES.slice(3, 5), 1.5);
  const c = spokenSource('sc', SENTENCES.slice(5), 1.5);
  // The first clip leaves out the first sentence of its source; the third is added later.
  const aIn = (a.truth.phrases[0].end + a.truth.phrases[1].onset) / 2;
  writeAudioProject('clips', 'Three clips', [a.source, b.source], [clipOf('c1', 'sa', aIn, a.truth.duration), clipOf('c2', 'sb', 0, b.truth.duration)]);
  several = { a, b, c, aIn };
  again = spokenSource('again', SENTENCES.slice(0, 3), 1.5);
  writeAudioProject('again', 'After the worker', [again.source], [clipOf('c1', 'again', 0, again.truth.duration)]);
  await desktop.startKeyring(KEYRING_PASSWORD);
  await launchApp();
  await useTestServices();
});

after(async () => {
  await desktop?.stop();
  server?.child.kill('SIGKILL');
  if (folder) rmSync(folder, { recursive: true, force: true });
});

test("the key panel tells, for each service, that it refused the key in that service's own words", async () => {
  writeFileSync(
    path.join(folder, 'routes.json'),
    JSON.stringify({
      '/v1beta/models': [{ status: 401, body: '{"error":{"code":401}}' }],
      '/v1/user': [{ status: 401, body: '{"detail":"invalid_api_key"}' }],
      '/api/v1/key': [{ status: 403, body: '{"error":{"code":403}}' }],
    }),
  );
  await openTranscriptionSettings();
  const cases = [
    ['gemini', 'AIza-e2e-refused', 'Google didn’t accept this key. Copy it again from Google AI Studio and paste it here.'],
    ['scribe', 'sk_e2e_refused', 'ElevenLabs didn’t accept this key. Copy it again from your ElevenLabs account and paste it here.'],
    ['mai', 'sk-or-e2e-refused', 'OpenRouter didn’t accept this key. Copy it again from your OpenRouter account and paste it here.'],
  ];
  for (const [provider, key, hint] of cases) {
    await press(page, `the ${provider} method`, `.lq-method[data-method="${provider}"] input`);
    const field = `[data-key-panel="${provider}"] input`;
    await waitFor(`the ${provider} key field`, () => page.evaluate(`document.querySelector('${field}') !== null`));
    await press(page, 'the key field', field);
    await page.evaluate(`document.querySelector('${field}').select()`);
    await page.client.Input.insertText({ text: key });
    await press(page, 'Save', `[data-key-panel="${provider}"] button`, 'Save');
    const line = await waitFor(`the ${provider} check`, () =>
      page.evaluate(`(() => {
        const status = document.querySelector('[data-key-panel="${provider}"] [data-key-status]');
        return status && status.textContent !== 'Checking the key…' && status.textContent !== 'Not saved yet.' && [status.textContent, status.dataset.tone];
      })()`),
    );
    assert.deepEqual(line, [hint, 'bad'], provider);
  }
  const checks = serverRequests(folder).map((r) => [r.path, r.headers['x-goog-api-key'] ?? r.headers['xi-api-key'] ?? r.headers.authorization]);
  assert.deepEqual(checks, [['/v1beta/models', 'AIza-e2e-refused'], ['/v1/user', 'sk_e2e_refused'], ['/api/v1/key', 'Bearer sk-or-e2e-refused']]);
  await press(page, 'the built-in method', '.lq-method[data-method="local"] input');
  await closeSettings();
});

test('a long local run cut short by the application ending is taken up after a restart, reusing the parts that had finished', async () => {
  assert.deepEqual(await invokeIn(page, 'install_local_engine'), { ok: true, value: null });
  await openProject('Long talk');
  await press(page, 'Transcribe project', 'button[data-tx-action="start"]', 'Transcribe project');
  const finished = await waitFor('two finished parts saved', () => {
    const saved = savedChunks();
    return saved.size >= 2 && saved;
  }, 90_000, 20);
  process.kill(app.child.pid, 'SIGKILL');
  await app.exited;
  // The worker goes with the application, and the project holds no words of the cut-short run. Its
  // stitched sound stays behind in the work folder, until the next start clears it.
  await waitFor('no worker left', () => workers().length === 0, 10_000);
  assert.equal(readProject('long').projectTranscript, undefined);
  const left = scratchFiles();
  assert.ok(left.some((name) => name.endsWith('.kept.speech.wav')), JSON.stringify(left));

  await launchApp();
  await waitFor('the scratch files of the cut-short run cleared', () => scratchFiles().length === 0, 15_000);
  await openProject('Long talk');
  await press(page, 'Transcribe project', 'button[data-tx-action="start"]', 'Transcribe project');
  const { error } = await settledRun();
  assert.equal(error, null);
  const doc = await waitFor('the words in the project file', () => {
    const d = readProject('long');
    return d.projectTranscript?.words?.length > 0 && d;
  }, 15_000);
  assertSpokenTimes(doc, 'c1', long);
  assert.deepEqual(doc.projectTranscript.coverage, [{ sourceId: 'long', sourceStart: 0, sourceEnd: long.truth.duration }]);
  // The parts saved before the end were read back, not transcribed and saved again; the rest were.
  const saved = savedChunks();
  for (const [name, mtime] of finished) assert.equal(saved.get(name), mtime, `${name} was saved again`);
  assert.ok(saved.size > finished.size, `${saved.size} parts saved in all`);
});

test('a run whose worker ends keeps the parts that finished and says so, and Retry transcribes the rest', async () => {
  await openProject('Worker talk');
  const before = savedChunks();
  await press(page, 'Transcribe project', 'button[data-tx-action="start"]', 'Transcribe project');
  await waitFor('two parts of this run saved', () => savedChunks().size >= before.size + 2, 90_000, 20);
  const running = workers();
  assert.equal(running.length, 1, JSON.stringify(running));
  process.kill(running[0], 'SIGKILL');

  const { error } = await settledRun();
  const partial = await waitFor('the finished parts in the project file', () => {
    const d = readProject('talk');
    return d.projectTranscript?.words?.length > 0 && d;
  }, 15_000);
  const kept = /^Transcription failed on part (\d+) of (\d+)\. .+ The (\d+) of (\d+) parts that finished were kept\.$/.exec(error ?? '');
  assert.ok(kept, error);
  assert.equal(Number(kept[3]), Number(kept[1]) - 1);
  assert.equal(kept[4], kept[2]);
  const covered = partial.projectTranscript.coverage;
  assert.equal(covered.length, 1);
  assert.equal(covered[0].sourceStart, 0);
  assert.ok(covered[0].sourceEnd > 20 && covered[0].sourceEnd < talk.truth.duration - 20, JSON.stringify(covered));
  for (const word of partial.projectTranscript.words) assert.ok(word.sourceEnd <= covered[0].sourceEnd + 1e-6, JSON.stringify(word));
  const stopped = `Transcription stopped: ${error}`;
  await waitFor('the notice of the failed run', async () => (await notices()).some(([tone, text]) => tone === 'error' && text === stopped), 10_000);

  await press(page, 'Retry', 'button[data-tx-action="retry"]', 'Retry');
  assert.equal((await settledRun()).error, null);
  // The run that succeeded takes the failed run's notice away and leaves its own.
  const shown = await waitFor('only the notice of the finished run', async () => {
    const now = await notices();
    return now.every(([, text]) => text !== stopped) && now.some(([, text]) => text.startsWith('Transcription complete')) && now;
  }, 10_000).catch(() => notices());
  assert.ok(shown.some(([, text]) => text.startsWith('Transcription complete')), JSON.stringify(shown));
  assert.deepEqual(shown.filter(([tone]) => tone === 'error'), []);
  const doc = await waitFor('the whole transcript', () => {
    const d = readProject('talk');
    return d.projectTranscript.coverage?.[0]?.sourceEnd === talk.truth.duration && d;
  }, 15_000);
  assertSpokenTimes(doc, 'c1', talk);
  // The retry heard only what the first run had not: the words it kept are still there, unchanged.
  const first = new Map(partial.projectTranscript.words.map((w) => [w.id, w]));
  for (const [id, word] of first) assert.deepEqual(doc.projectTranscript.words.find((w) => w.id === id), word);
});

test('a kept-warm worker that ends while idle is not handed to the next run: that run starts a fresh worker and gets its words', async () => {
  // The run before left its worker running, model loaded, for the next run.
  const idle = await waitFor('the kept-warm worker', () => {
    const running = workers();
    return running.length === 1 && running;
  }, 10_000);
  process.kill(idle[0], 'SIGKILL');
  await waitFor('the worker gone', () => !workers().includes(idle[0]), 10_000);

  await openProject('After the worker');
  await press(page, 'Transcribe project', 'button[data-tx-action="start"]', 'Transcribe project');
  assert.equal((await settledRun()).error, null);
  const doc = await waitFor('the words in the project file', () => {
    const d = readProject('again');
    return d.projectTranscript?.words?.length > 0 && d;
  }, 15_000);
  assertSpokenTimes(doc, 'c1', again);
  assert.deepEqual(doc.projectTranscript.coverage, [{ sourceId: 'again', sourceStart: 0, sourceEnd: again.truth.duration }]);
  const fresh = workers();
  assert.equal(fresh.length, 1, JSON.stringify(fresh));
  assert.notEqual(fresh[0], idle[0]);
});

test('an online service that refuses the key, answers what is not JSON or keeps failing leaves the project without words and says why', async () => {
  assert.deepEqual(await invokeIn(page, 'save_service_key', { provider: 'scribe', key: 'sk_e2e_scribe_run' }), { ok: true, value: null });
  await chooseMethod('scribe');
  await openProject('Cloud talk');
  const address = '/v1/speech-to-text';
  const cases = [
    ['a refused key', [{ status: 401, body: '{"detail":{"status":"invalid_api_key"}}' }], 1,
      'Transcription failed. Scribe transcription failed (HTTP 401). Check the ElevenLabs API key in App settings. Body: {"detail":{"status":"invalid_api_key"}}'],
    ['an answer that is not JSON', [{ status: 200, body: '<html>gateway</html>' }], 1, /^Transcription failed\. Scribe response was not valid JSON: /],
    ['a service that keeps failing', [{ status: 503, body: 'busy' }], 3,
      'Transcription failed. Scribe transcription failed (HTTP 503). ElevenLabs server error; retrying usually works. Body: busy'],
  ];
  for (const [what, answers, requests, expected] of cases) {
    writeFileSync(path.join(folder, 'routes.json'), JSON.stringify({ [address]: answers }));
    const sentBefore = serverRequests(folder).filter((r) => r.path === address).length;
    const again = await page.evaluate(`document.querySelector('button[data-tx-action="retry"]') !== null`);
    await press(page, 'Transcribe', `button[data-tx-action="${again ? 'retry' : 'start'}"]`);
    const { error } = await settledRun(60_000);
    if (expected instanceof RegExp) assert.match(error ?? '', expected, what);
    else assert.equal(error, expected, what);
    const sent = serverRequests(folder).filter((r) => r.path === address);
    assert.equal(sent.length - sentBefore, requests, what);
    assert.equal(sent.at(-1).headers['xi-api-key'], 'sk_e2e_scribe_run');
    assert.equal(readProject('cloud').projectTranscript, undefined, what);
  }
  // The same project with an answering service gets its words.
  const heard = short.truth.words.map(({ text, start, end }) => ({ text, start, end, type: 'word' }));
  writeFileSync(path.join(folder, 'routes.json'), JSON.stringify({ [address]: [{ status: 200, body: JSON.stringify({ text: 'x', words: heard }) }] }));
  await press(page, 'Retry', 'button[data-tx-action="retry"]', 'Retry');
  assert.equal((await settledRun(60_000)).error, null);
  const doc = await waitFor('the words in the project file', () => {
    const d = readProject('cloud');
    return d.projectTranscript?.words?.length === heard.length && d;
  }, 15_000);
  assertSpokenTimes(doc, 'c1', short, { minShare: 1 });
  await chooseMethod('local');
});

test('a project of several clips gets each clip its own words, and a clip added later gets its words through Transcribe new parts', async () => {
  const { a, b, c, aIn } = several;
  await openProject('Three clips');
  await press(page, 'Transcribe project', 'button[data-tx-action="start"]', 'Transcribe project');
  assert.equal((await settledRun()).error, null);
  const first = await waitFor('the words in the project file', () => {
    const d = readProject('clips');
    return d.projectTranscript?.words?.length > 0 && d;
  }, 15_000);
  assertSpokenTimes(first, 'c1', a);
  assertSpokenTimes(first, 'c2', b);
  assert.ok(first.projectTranscript.words.every((w) => w.sourceId !== 'sa' || w.sourceStart >= aIn - 1e-6), 'a word of the left-out sentence');

  // A third clip, added while the application was closed.
  process.kill(app.child.pid, 'SIGTERM');
  await app.exited;
  const file = path.join(projectsDir, 'clips.json');
  const stored = JSON.parse(readFileSync(file, 'utf8'));
  stored.transcript.sources.push(c.source);
  stored.transcript.clips.push(clipOf('c3', 'sc', 0, c.truth.duration));
  writeFileSync(file, JSON.stringify(stored));
  await launchApp();
  await openProject('Three clips');
  await press(page, 'Transcribe new parts', 'button[data-tx-action="start"]', 'Transcribe new parts (1)');
  assert.equal((await settledRun()).error, null);
  const second = await waitFor('the new clip’s words in the project file', () => {
    const d = readProject('clips');
    return d.projectTranscript.words.some((w) => w.id.startsWith('c3:')) && d;
  }, 15_000);
  assertSpokenTimes(second, 'c3', c);
  assert.deepEqual(second.projectTranscript.words.filter((w) => !w.id.startsWith('c3:')), first.projectTranscript.words);
});

test('undos during a run that take its clips away keep its words for the redos that bring the clips back', async () => {
  const undone = spokenSource('undone', LONG, 2);
  // The cases before leave the engine installed; on its own this case installs it.
  const engine = await invokeIn(page, 'get_local_engine_status');
  if (engine.value?.state !== 'ready') assert.deepEqual(await invokeIn(page, 'install_local_engine'), { ok: true, value: null });
  const inEditor = await page.evaluate(`document.querySelector('.lq-editor-grid') !== null`);
  if (inEditor) await press(page, 'Home', '.lq-activity-left .lq-activity-button', 'Home');
  const known = new Set(readdirSync(projectsDir));
  await press(page, 'New project', 'button[data-action="new-project"]');
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
  const name = await waitFor('the new project file', () => readdirSync(projectsDir).find((n) => n.endsWith('.json') && !known.has(n)));
  const projectFile = path.join(projectsDir, name);
  const stored = () => JSON.parse(readFileSync(projectFile, 'utf8')).transcript;
  const clipsAre = (count) => stored().clips?.length === count;
  await press(page, 'Add media', 'button.lq-media-add', 'Add media');
  await answerFileDialog(desktop, app, undone.source.sourcePath);
  // The file placed twice: two steps, each a clip of the whole file.
  await press(page, 'the card\'s "+"', '.lq-media-card .lq-media-quick-add');
  await waitFor('the first clip in the project file', () => clipsAre(1), 15_000);
  await press(page, 'the card\'s "+"', '.lq-media-card .lq-media-quick-add');
  const placed = await waitFor('both clips in the project file', () => clipsAre(2) && stored(), 15_000);
  const [first, second] = placed.clips.map((c) => c.id);

  await showTranscriptView(page);
  await press(page, 'Transcribe project', 'button[data-tx-action="start"]', 'Transcribe project');
  await waitFor('the run', async () => (await runStatus()) !== null, 15_000);
  const ctrl = 2;
  const shift = 8;
  const undo = () => pressKey(page, 'z', 'KeyZ', 90, ctrl);
  const redo = () => pressKey(page, 'z', 'KeyZ', 90, ctrl | shift);
  await undo();
  await waitFor('the second clip undone', () => clipsAre(1), 15_000);
  await undo();
  await waitFor('the first clip undone', () => clipsAre(0), 15_000);
  assert.notEqual(await runStatus(), null, 'the run ended before the undos; the speech is too short to undo during it');
  assert.equal((await settledRun()).error, null);

  // The run's end writes nothing into the timeline the undos left: no words, no clip, and the
  // panel says so.
  await waitFor('the empty timeline in the panel', () => page.evaluate(`document.body.textContent.includes('Nothing on the timeline yet')`), 10_000);
  await sleep(1500);
  assert.deepEqual(stored().clips, []);
  assert.ok(!stored().projectTranscript, JSON.stringify(stored().projectTranscript)?.slice(0, 300));

  // The first redo brings the first clip back with the run's words, each where the voice spoke it.
  await redo();
  const withFirst = await waitFor('the first clip and its words in the project file', () => clipsAre(1) && stored().projectTranscript?.words?.length > 0 && stored(), 15_000);
  assert.equal(withFirst.clips[0].id, first);
  // The import named the file's source itself.
  assertSpokenTimes(withFirst, first, { truth: undone.truth, source: { id: withFirst.clips[0].sourceId } });
  await waitFor('the words in the panel', () => page.evaluate(`document.querySelectorAll('.docEditor .docWord').length > 0`), 10_000);
  // The words going in left the second redo in place: it brings the second clip, words kept.
  await redo();
  const withBoth = await waitFor('both clips again', () => clipsAre(2) && stored(), 15_000);
  assert.deepEqual(withBoth.clips.map((c) => c.id), [first, second]);
  assert.deepEqual(withBoth.projectTranscript.words, withFirst.projectTranscript.words);

  // The transcription is a step of its own between the two placings: undo takes the second clip,
  // then the words, then the first clip; redo brings all back.
  await undo();
  await waitFor('the second clip undone again', () => clipsAre(1) && stored().projectTranscript?.words?.length > 0, 15_000);
  await undo();
  await waitFor('the first clip without words', () => clipsAre(1) && !stored().projectTranscript, 15_000);
  await undo();
  await waitFor('the empty timeline again', () => clipsAre(0), 15_000);
  for (let n = 0; n < 3; n += 1) await redo();
  const again = await waitFor('both clips and the words again', () => clipsAre(2) && stored().projectTranscript?.words?.length > 0 && stored(), 15_000);
  assert.deepEqual(again.projectTranscript.words, withFirst.projectTranscript.words);
});
