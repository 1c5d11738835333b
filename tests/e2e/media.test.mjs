// The pages' media base in the real application: ffmpeg runs through the shell's child-process
// facility exactly as the pages' runner expects it (progress lines one by one on a channel, the exit
// code last, a kill by process id), and the main page sweeps the legacy preview files after its
// first paint. And a new user's first footage, a talk over a room's noise, cleaned by the AI Audio
// Enhancer through the real speech worker.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { APP_ID, newProjectWithMedia, press, pressShown, projectFolders, startDesktop, waitFor } from './desktop.mjs';
import { decodedSound } from './export_fixtures.mjs';
import { inspectorDriver } from './inspector_fixtures.mjs';
import { pocketsphinxContinuous, renderPhrases, wordErrors } from './speech_fixtures.mjs';

let desktop;
let app;
let page;
let cacheDir;

before(async () => {
  desktop = await startDesktop();
  cacheDir = path.join(desktop.cacheHome, APP_ID);
  mkdirSync(path.join(cacheDir, 'work'), { recursive: true });
  for (const name of ['a.strip.1.jpg', 'b.waveform.2.pcm', 'keep.jpg']) {
    writeFileSync(path.join(cacheDir, 'work', name), '');
  }
  mkdirSync(path.join(cacheDir, 'previewcache', 'ts-0123abcd'), { recursive: true });
  writeFileSync(path.join(cacheDir, 'previewcache', 'ts-0123abcd', 'L0-1.jpg'), '');
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

/** Starts a sidecar from the page; resolves with its pid and, once it ends, every message in order. */
const spawnInPage = (program, args, { killAfterFirstProgress = false } = {}) =>
  page.evaluate(`new Promise((resolve) => {
    const ipc = window.__LQ_IPC__;
    const received = [];
    let pid;
    let killed = false;
    const id = ipc.registerCallback((raw) => {
      const indexed = raw && typeof raw === 'object' && 'index' in raw && 'message' in raw;
      const message = indexed ? raw.message : raw;
      received.push({ at: indexed ? raw.index : received.length, message });
      if (${killAfterFirstProgress} && !killed && pid !== undefined && message.event === 'stdout' && message.payload.startsWith('progress=')) {
        killed = true;
        ipc.invoke('process:kill', { pid });
      }
      if (message.event === 'terminated') {
        ipc.unregisterCallback(id);
        resolve({ pid, messages: received.sort((a, b) => a.at - b.at).map((r) => r.message) });
      }
    });
    ipc.invoke('process:spawn', { program: ${JSON.stringify(program)}, args: ${JSON.stringify(args)}, onEvent: { __lqChannel: id } })
      .then((started) => { pid = started; }, (error) => resolve({ error: String(error) }));
  })`);

test('ffmpeg reports its progress line by line and its exit code last', async () => {
  const { pid, messages, error } = await spawnInPage('binaries/ffmpeg', [
    '-hide_banner', '-progress', 'pipe:1', '-nostats',
    '-f', 'lavfi', '-i', 'testsrc=d=1:r=25:s=64x48', '-f', 'null', '-',
  ]);
  assert.equal(error, undefined);
  assert.ok(Number.isInteger(pid) && pid > 0);
  const stdout = messages.filter((m) => m.event === 'stdout').map((m) => m.payload);
  assert.ok(stdout.includes('progress=end'), stdout.join('\n'));
  assert.ok(stdout.some((line) => /^out_time=00:00:01\.0+$/.test(line)), stdout.join('\n'));
  assert.ok(stdout.every((line) => !line.includes('\n') && !line.includes('\r')));
  assert.ok(messages.some((m) => m.event === 'stderr' && m.payload.startsWith('Input #0, lavfi')));
  assert.deepEqual(messages.at(-1), { event: 'terminated', payload: { code: 0, signal: null } });
});

test('a kill by process id ends a running ffmpeg', async () => {
  const { messages } = await spawnInPage(
    'binaries/ffmpeg',
    ['-hide_banner', '-progress', 'pipe:1', '-nostats', '-re', '-f', 'lavfi', '-i', 'testsrc=r=25:s=64x48', '-f', 'null', '-'],
    { killAfterFirstProgress: true },
  );
  assert.deepEqual(messages.at(-1), { event: 'terminated', payload: { code: null, signal: 9 } });
});

test('the main page sweeps the legacy preview files after its first paint', async () => {
  await waitFor('the legacy strip and waveform files to go', () =>
    !existsSync(path.join(cacheDir, 'work', 'a.strip.1.jpg')) &&
    !existsSync(path.join(cacheDir, 'work', 'b.waveform.2.pcm')) &&
    !existsSync(path.join(cacheDir, 'previewcache', 'ts-0123abcd')),
  20_000);
  assert.ok(existsSync(path.join(cacheDir, 'work', 'keep.jpg')));
});

/** The RMS level (dBFS) of `samples` (48 kHz) between two times. */
function levelDb(samples, from, to) {
  let sum = 0;
  const [a, b] = [Math.round(from * 48000), Math.round(to * 48000)];
  for (let i = a; i < b; i += 1) sum += samples[i] * samples[i];
  return 10 * Math.log10(sum / (b - a));
}

test('the AI Audio Enhancer takes a room\'s pink noise out of the pauses of a new user\'s talk and keeps its words', async () => {
  // Festival's voice over pink noise (from 20 Hz up, as a microphone hears it) 20 dB under the
  // words, coded as footage is.
  const { projectsDir, mediaDir } = projectFolders(desktop);
  const voice = path.join(desktop.root, 'talk.wav');
  const speech = renderPhrases(['the weather is lovely today', 'we walked along the river after lunch'], [1.5, 1.5, 1.5], voice, { rate: 48000 });
  const footage = path.join(mediaDir, 'talk.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc2=s=320x180:r=30:d=${speech.duration}`, '-i', voice,
    '-f', 'lavfi', '-i', `anoisesrc=color=pink:amplitude=0.04:seed=5:r=48000:d=${speech.duration}`,
    '-filter_complex', '[2:a]highpass=f=20:p=2,highpass=f=20:p=2[n];[1:a][n]amix=inputs=2:normalize=0[a]', '-map', '0:v', '-map', '[a]',
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-b:a', '192k', footage,
  ]);
  const { projectFile, placed } = await newProjectWithMedia({ desktop, app, page }, projectsDir, footage);
  const { id } = placed.clips[0];
  const { clickCard } = inspectorDriver(() => page, projectsDir);
  await clickCard(id);
  await press(page, 'the Inspector button', '.lq-activity-right .lq-activity-button', 'Inspector');
  await pressShown(page, 'the Audio tab', '#right-panel [role="tab"]', 'Audio');
  await pressShown(page, 'the AI Audio Enhancer section', '[data-inspector-section="ai_audio_enhancer"] .inspectorSection__title', 'AI Audio Enhancer');
  await pressShown(page, 'AI Audio Enhancer', `#inspector-enhance-${id}-run`, 'AI Audio Enhancer');
  const record = await waitFor('the enhancement in the project file', () => JSON.parse(readFileSync(projectFile, 'utf8')).transcript.clips[0].audioEnhancement ?? null, 180_000);
  await waitFor('the note', () => page.evaluate(`document.querySelector('[data-enhance-message]')?.textContent === 'Speech enhanced. Compare with Original below.'`));

  // The worker's denoised sound, kept beside the enhancement, against the footage's own: the
  // pauses before, between and after the sentences, clear of their sounds, and the words.
  const [before] = decodedSound(footage);
  const [denoised] = decodedSound(record.denoisedPath);
  const [first, second] = speech.phrases;
  const pauses = [[0.2, first.onset - 0.2], [first.end + 0.2, second.onset - 0.2], [second.end + 0.2, speech.duration - 0.2]];
  for (const [from, to] of pauses) {
    const [noisy, cleaned] = [levelDb(before, from, to), levelDb(denoised, from, to)];
    assert.ok(noisy > -50 && cleaned < noisy - 10, `the pause at ${from.toFixed(1)} s reads ${cleaned.toFixed(1)} dBFS, the footage's ${noisy.toFixed(1)} dBFS`);
  }
  for (const phrase of speech.phrases) {
    const [noisy, cleaned] = [levelDb(before, phrase.onset, phrase.end), levelDb(denoised, phrase.onset, phrase.end)];
    assert.ok(Math.abs(cleaned - noisy) <= 1, `"${phrase.text}" reads ${cleaned.toFixed(2)} dBFS, the footage's ${noisy.toFixed(2)} dBFS`);
  }
  // What the clip now plays, smoothed and brought to its loudness after that, keeps the gain: its
  // words stand at least 10 dB further above the pause between them than the footage's do.
  const [played] = decodedSound(record.path);
  const contrast = (samples) => levelDb(samples, second.onset, second.end) - levelDb(samples, ...pauses[1]);
  assert.ok(contrast(played) > contrast(before) + 10, `the enhanced words stand ${contrast(played).toFixed(1)} dB above the pause, the footage's ${contrast(before).toFixed(1)} dB`);
  // The denoised sound says the words at least as well as the footage did.
  const script = speech.phrases.map((p) => p.text);
  const heardIn = (file) => {
    const wav = path.join(desktop.root, `${path.basename(file)}.wav`);
    execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-i', file, '-map', '0:a:0', '-c:a', 'pcm_s16le', wav]);
    return pocketsphinxContinuous(wav).map((w) => w.text);
  };
  const heard = heardIn(record.denoisedPath);
  assert.ok(wordErrors(script, heard).recall >= wordErrors(script, heardIn(footage)).recall, `the denoised speech says "${heard.join(' ')}"`);
});
