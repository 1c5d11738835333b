// A clip's sound as the user sets it in the Audio tab of the real application, read back from the
// export's samples with ffmpeg and from what the preview plays into the sound server. A new project
// of footage added through the file dialog is normalised to -16 LUFS as it is heard. A volume
// dragged on its slider, a fade typed at either edge (eased by the square of its progress) and a
// mute are heard alike in the export and the preview; a clip whose speech was enhanced is
// normalised by the level of the enhanced sound it plays, not by its footage's, and lands on the
// target loudness in the export; the AI Audio Enhancer takes hiss out of the pauses of festival
// speech, keeps its words as well as the recogniser hears them, and brings it to -16 LUFS, and its
// Noise removal slider remixes the original back in. A detached sound and music on an audio track
// under it play at the volume and fade set on their own audio cards. One source channel on both
// sides, a pan, a low cut, the peak limiter, the quiet-noise gate and the compressor shape the
// sound alike in the export and the preview, as the routing, the filter's response, the ceiling and
// the compressor's own definition say. A clip of silence fails to normalise and to enhance, saying
// so, and a running analysis or enhancement cancelled leaves nothing behind; Reset audio to
// defaults is one step of the history. True peak with a typed target lands the export's peak there.
// Volume keyframes added at the playhead ramp the sound alike in the export and the preview, and
// fades typed on a clip at twice its speed last on the timeline as long as typed. A clip whose
// enhanced speech is gone from disk says so in its section, and the export refuses it in words the
// user can act on.

import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { answerFileDialog, centreOf, chooseMenuItem, dragAcross, openMenu, openProjectCard, press as pressIn, pressKey, seekTo, projectFolders, startDesktop, waitFor, writeProjectFile } from './desktop.mjs';
import { checkPreviewSound, decodedSound, exportFromHome as exportIn, previewSound, toneLevel } from './export_fixtures.mjs';
import { inspectorDriver } from './inspector_fixtures.mjs';
import { pocketsphinxContinuous, renderPhrases, wordErrors } from './speech_fixtures.mjs';

let desktop;
let app;
let page;
let projectsDir;
let exportsDir;
let clickCard, clickOn, pressShown, typeInto;
let speech;

const exportFromHome = (name) => exportIn(page, exportsDir, name);
const storedClip = (project, id) => JSON.parse(readFileSync(path.join(projectsDir, `${project}.json`), 'utf8')).transcript.clips.find((c) => c.id === id);

const footageInfo = (seconds, channels) => ({
  duration: seconds, hasAudio: true, hasVideo: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264', audioCodec: 'aac', audioSampleRate: 48000, audioChannels: channels,
});
const clipOf = (id, sourceId, from, to, more = {}) => ({ id, sourceId, in: from, out: to, transcript: null, mask: null, trimmedGaps: [], ...more });

/** Footage of a mono 440 Hz tone of peak `level`. */
function toneFootage(file, level, seconds) {
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc2=s=320x180:r=30:d=${seconds}`,
    '-f', 'lavfi', '-i', `aevalsrc=${level}*sin(2*PI*440*t):s=48000:d=${seconds}`, '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p',
    '-c:a', 'aac', '-b:a', '256k', file,
  ]);
}

/** Footage of `exprs` (one aevalsrc expression a channel). */
function footage(file, exprs, seconds) {
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc2=s=320x180:r=30:d=${seconds}`,
    '-f', 'lavfi', '-i', `aevalsrc='${exprs.join('|')}':s=48000:d=${seconds}`, '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p',
    '-c:a', 'aac', '-b:a', '256k', file,
  ]);
}

function writeAudioProjects() {
  const { mediaDir } = projectFolders(desktop);
  const media = (name) => path.join(mediaDir, name);
  // Loud footage whose enhanced speech is 20 dB quieter: a stereo WAV in the enhanced-audio folder,
  // timed as the footage, as the enhancer leaves it.
  toneFootage(media('loud.mp4'), 0.5, 6);
  const enhanced = path.join(projectsDir, 'enhanced-audio', 'speech-7d1e2f3a-4b5c-4d6e-8f70-8192a3b4c5d6.wav');
  mkdirSync(path.dirname(enhanced), { recursive: true });
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'aevalsrc=0.05*sin(2*PI*660*t):s=48000:c=stereo:d=6', '-c:a', 'pcm_s16le', enhanced]);
  // A quiet tone, for a project made in the application.
  toneFootage(media('quiet.mp4'), 0.05, 4);
  // A steady tone cut into three clips, for the volume, fades and mute set in the Audio tab.
  toneFootage(media('tone.mp4'), 0.5, 6);
  writeProjectFile(projectsDir, {
    id: 'levels', name: 'Levels', transcript: {
      kind: 'video',
      sources: [{ id: 'tone', sourcePath: media('tone.mp4'), proxyPath: media('tone.mp4'), info: footageInfo(6, 1) }],
      clips: [clipOf('a1', 'tone', 0, 2), clipOf('a2', 'tone', 2, 4), clipOf('a3', 'tone', 4, 6)],
      output: { width: 320, height: 180, fps: 30 },
    },
  });
  // The tone's footage with its sound detached, and a mono 880 Hz tone of peak 0.25 under it on an
  // audio track from 0.5 s, told apart from the footage by its pitch.
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'aevalsrc=0.25*sin(2*PI*880*t):s=48000:d=6', '-c:a', 'pcm_s16le', media('music.wav')]);
  writeProjectFile(projectsDir, {
    id: 'underscore', name: 'Underscore', transcript: {
      kind: 'video',
      sources: [
        { id: 'tone', sourcePath: media('tone.mp4'), proxyPath: media('tone.mp4'), info: footageInfo(6, 1) },
        { id: 'music', sourcePath: media('music.wav'), proxyPath: media('music.wav'), info: { duration: 6, hasAudio: true, hasVideo: false, audioCodec: 'pcm_s16le', audioSampleRate: 48000, audioChannels: 1 } },
      ],
      clips: [clipOf('d1', 'tone', 0, 4, { linked: false })],
      liftedClips: [clipOf('m1', 'music', 0, 3, { connectStartSec: 0.5, videoEnabled: false, linked: false, audioTrack: 1 })],
      output: { width: 320, height: 180, fps: 30 },
    },
  });
  writeProjectFile(projectsDir, {
    id: 'ramp', name: 'Ramp', transcript: {
      kind: 'video',
      sources: [{ id: 'tone', sourcePath: media('tone.mp4'), proxyPath: media('tone.mp4'), info: footageInfo(6, 1) }],
      clips: [clipOf('r1', 'tone', 0, 4), clipOf('r2', 'tone', 0, 4, { speed: 200 })],
      output: { width: 320, height: 180, fps: 30 },
    },
  });
  // Stereo footage, 440 Hz of peak 0.5 on the left and 660 Hz of 0.1 on the right, and mono footage
  // of a 100 Hz hum of 0.5 with a 1 kHz tone of 0.1, for the stereo, tone and dynamics sections.
  footage(media('sides.mp4'), ['0.5*sin(2*PI*440*t)', '0.1*sin(2*PI*660*t)'], 6);
  footage(media('hum.mp4'), ['0.5*sin(2*PI*100*t)+0.1*sin(2*PI*1000*t)'], 6);
  // A tone of 0.3 for the first second of every two with hiss of 0.01 under it throughout, for the
  // noise reduction.
  footage(media('bursts.mp4'), ['0.3*sin(2*PI*440*t)*lt(mod(t,2),1)+0.02*(random(0)-0.5)'], 4);
  writeProjectFile(projectsDir, {
    id: 'shaping', name: 'Shaping', transcript: {
      kind: 'video',
      sources: [
        { id: 'sides', sourcePath: media('sides.mp4'), proxyPath: media('sides.mp4'), info: footageInfo(6, 2) },
        { id: 'hum', sourcePath: media('hum.mp4'), proxyPath: media('hum.mp4'), info: footageInfo(6, 1) },
        { id: 'tone', sourcePath: media('tone.mp4'), proxyPath: media('tone.mp4'), info: footageInfo(6, 1) },
        { id: 'bursts', sourcePath: media('bursts.mp4'), proxyPath: media('bursts.mp4'), info: footageInfo(4, 1) },
      ],
      clips: [clipOf('h1', 'sides', 0, 2), clipOf('h2', 'sides', 2, 4), clipOf('h3', 'hum', 0, 2), clipOf('h4', 'tone', 0, 2), clipOf('h5', 'bursts', 0, 4), clipOf('h6', 'tone', 0, 2)],
      output: { width: 320, height: 180, fps: 30 },
    },
  });
  // Ten minutes of a hissing tone, whose enhancement lasts long enough to be cancelled: 24 s of it
  // played 25 times over, copied as coded, since coding ten minutes of sound took longer than the
  // rest of the suite's footage together. 24 s is a whole number of the tone's 4 s rhythm and of the
  // sound's 1024-sample frames, so the copies join without a seam.
  const part = media('long-part.mp4');
  footage(part, ['0.3*sin(2*PI*440*t)*lt(mod(t,4),3)+0.01*(random(0)-0.5)'], 24);
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-stream_loop', '24', '-i', part, '-c', 'copy', media('long.mp4')]);
  rmSync(part);
  writeProjectFile(projectsDir, {
    id: 'long', name: 'Long', transcript: {
      kind: 'video',
      sources: [{ id: 'long', sourcePath: media('long.mp4'), proxyPath: media('long.mp4'), info: footageInfo(600, 1) }],
      clips: [clipOf('g1', 'long', 0, 600)],
      output: { width: 320, height: 180, fps: 30 },
    },
  });
  // Footage whose sound track holds only silence.
  footage(media('silent.mp4'), ['0'], 4);
  writeProjectFile(projectsDir, {
    id: 'silent', name: 'Silent', transcript: {
      kind: 'video',
      sources: [{ id: 'silent', sourcePath: media('silent.mp4'), proxyPath: media('silent.mp4'), info: footageInfo(4, 1) }],
      clips: [clipOf('q1', 'silent', 0, 4)],
      output: { width: 320, height: 180, fps: 30 },
    },
  });
  // A clip whose enhanced speech was deleted from disk behind the project's back.
  writeProjectFile(projectsDir, {
    id: 'gone', name: 'Gone', transcript: {
      kind: 'video',
      sources: [{ id: 'tone', sourcePath: media('tone.mp4'), proxyPath: media('tone.mp4'), info: footageInfo(6, 1) }],
      clips: [clipOf('z0', 'tone', 0, 1), clipOf('z1', 'tone', 1, 3, { audioEnhancement: { version: 1, path: path.join(projectsDir, 'enhanced-audio', 'speech-0d9e8f7a-6b5c-4d3e-8f21-0a9b8c7d6e5f.wav') } })],
      output: { width: 320, height: 180, fps: 30 },
    },
  });
  // Speech with a steady hiss under it: festival's voice at a known level, with noise 30 dB under
  // its peaks in the pause between its two sentences and around them.
  const voice = path.join(desktop.root, 'voice.wav');
  speech = renderPhrases(['the weather is lovely today', 'we walked along the river after lunch'], [1, 1.5, 1], voice, { rate: 48000 });
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc2=s=320x180:r=30:d=${speech.duration}`, '-i', voice,
    '-f', 'lavfi', '-i', `anoisesrc=color=white:amplitude=0.02:seed=7:r=48000:d=${speech.duration}`,
    '-filter_complex', '[1:a]volume=0.6[v];[v][2:a]amix=inputs=2:normalize=0[a]', '-map', '0:v', '-map', '[a]',
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'pcm_s16le', media('noisy.mkv'),
  ]);
  writeProjectFile(projectsDir, {
    id: 'noisyspeech', name: 'Noisy speech', transcript: {
      kind: 'video',
      sources: [{ id: 'noisy', sourcePath: media('noisy.mkv'), proxyPath: media('noisy.mkv'), info: { ...footageInfo(speech.duration, 1), audioCodec: 'pcm_s16le' } }],
      clips: [clipOf('s1', 'noisy', 0, speech.duration)],
      output: { width: 320, height: 180, fps: 30 },
    },
  });
  writeProjectFile(projectsDir, {
    id: 'enhancedlevel', name: 'Enhanced level', transcript: {
      kind: 'video',
      sources: [{ id: 'loud', sourcePath: media('loud.mp4'), proxyPath: media('loud.mp4'), info: footageInfo(6, 1) }],
      clips: [clipOf('e1', 'loud', 1, 4, { audioEnhancement: { version: 1, path: enhanced } })],
      output: { width: 320, height: 180, fps: 30 },
    },
  });
}

/** The RMS level (dBFS) of a file's sound between two times, read as it is heard in stereo. */
function rmsDb(file, from, to) {
  const run = spawnSync('ffmpeg', ['-hide_banner', '-nostats', '-ss', String(from), '-t', String(to - from), '-i', file, '-map', '0:a:0', '-af', 'pan=mono|c0=c0,astats=measure_overall=RMS_level:measure_perchannel=none', '-f', 'null', '-'], { encoding: 'utf8' });
  return Number(/RMS level dB: (-?[\d.]+|-inf)/.exec(run.stderr)?.[1] ?? Number.NaN);
}

/** Opens a project from the home, closing the one open first. */
async function openProject(name) {
  if (await page.evaluate(`document.querySelector('.lq-home-header') === null`)) {
    await openMenu(page, 'file');
    await chooseMenuItem(page, 'close-project');
  }
  await openProjectCard(page, name);
}

/**
 * ffmpeg's integrated loudness (LUFS) of a file's sound between two times, as it is heard: a mono
 * file (the export of mono footage) plays on both sides, where the meter would count it once.
 */
function loudnessOf(file, from, seconds) {
  const channels = Number(execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'a:0', '-show_entries', 'stream=channels', '-of', 'csv=p=0', file], { encoding: 'utf8' }).trim());
  const heard = channels === 1 ? 'pan=stereo|c0=c0|c1=c0,ebur128' : 'ebur128';
  const run = spawnSync('ffmpeg', ['-hide_banner', '-nostats', '-ss', String(from), '-t', String(seconds), '-i', file, '-map', '0:a:0', '-af', heard, '-f', 'null', '-'], { encoding: 'utf8' });
  return Number(/I:\s+(-?[\d.]+) LUFS/.exec(run.stderr.slice(run.stderr.lastIndexOf('Summary:')))?.[1]);
}

before(async () => {
  desktop = await startDesktop();
  ({ projectsDir } = projectFolders(desktop));
  exportsDir = path.join(desktop.root, 'exports');
  mkdirSync(exportsDir);
  // A sound server, whose output the preview's sound is read from. It starts up while the footage
  // is made.
  const sound = desktop.startSound();
  writeAudioProjects();
  await sound;
  app = await desktop.launch();
  page = await desktop.connect(app.port);
  await page.evaluate(`localStorage.setItem('ve_export_folder', ${JSON.stringify(exportsDir)}), true`);
  ({ clickCard, clickOn, pressShown, typeInto } = inspectorDriver(() => page, projectsDir));
});

after(async () => {
  await desktop?.stop();
});

test('a new project of footage added through the file dialog is normalised to -16 LUFS in the export', async () => {
  const before = readdirSync(projectsDir).filter((name) => name.endsWith('.json'));
  await pressIn(page, 'New project', 'button[data-action="new-project"]');
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
  const file = await waitFor('the new project file', () => readdirSync(projectsDir).find((name) => name.endsWith('.json') && !before.includes(name)));
  await pressIn(page, 'Add media', 'button.lq-media-add', 'Add media');
  await answerFileDialog(desktop, app, path.join(desktop.root, 'footage', 'quiet.mp4'));
  await pressIn(page, 'the card\'s "+"', '.lq-media-card .lq-media-quick-add');
  const project = () => JSON.parse(readFileSync(path.join(projectsDir, file), 'utf8'));
  const { id } = await waitFor('the clip in the project file', () => project().transcript?.clips?.[0] ?? null, 15_000);
  await clickCard(id);
  // A new project opens with the inspector folded away, behind its button at the window's edge.
  await pressIn(page, 'the Inspector button', '.lq-activity-right .lq-activity-button', 'Inspector');
  await pressShown('the Audio tab', '#right-panel [role="tab"]', 'Audio');
  await pressShown('the Normalize group', '[data-inspector-section="normalize"] .inspectorSection__title', 'Normalize');
  await pressShown('Analyze and normalize', `#inspector-normalize-${id}-run`, 'Analyze and normalize');
  await waitFor('the volume in the project file', () => project().transcript.clips[0].volume !== undefined, 60_000);
  // Exported from the open editor: the file takes the project's dated name, its colons made dots.
  await pressIn(page, 'Export in the title bar', 'button.lq-titlebar-export', 'Export');
  await pressIn(page, 'Export MP4', 'button.lq-export-start', 'Export MP4');
  const done = await waitFor('the finished export', () => page.evaluate(`document.querySelector('.lq-export-done-name')?.textContent ?? null`), 120_000);
  await pressIn(page, 'Close', '.lq-export-dialog button', 'Close');
  const integrated = loudnessOf(path.join(exportsDir, done), 0.5, 3);
  assert.ok(Math.abs(integrated + 16) <= 1, `the export reads ${integrated} LUFS`);
});

test('normalising a clip whose speech was enhanced measures the enhanced sound it plays, and the export lands on the target', async () => {
  await openProject('Enhanced level');
  await clickCard('e1');
  await pressShown('the Audio tab', '#right-panel [role="tab"]', 'Audio');
  await pressShown('the Normalize group', '[data-inspector-section="normalize"] .inspectorSection__title', 'Normalize');
  await pressShown('Analyze and normalize', '#inspector-normalize-e1-run', 'Analyze and normalize');
  const message = await waitFor('the result', () => page.evaluate(`document.querySelector('[data-normalize-message]')?.textContent ?? null`), 60_000);
  // The enhanced tone needs raising; the footage's loud one would have been turned down.
  assert.match(message, /^\+\d+\.\d dB applied/);
  await waitFor('the volume in the project file', () => storedClip('enhancedlevel', 'e1').volume !== undefined);
  const file = await exportFromHome('Enhanced level');
  // Clear of the edge fades of the export's ends.
  const integrated = loudnessOf(file, 0.5, 2);
  assert.ok(Math.abs(integrated + 16) <= 1, `the export reads ${integrated} LUFS`);
});

test('a volume dragged, fades typed and a mute switched in the Audio tab are what the export and the preview play', async () => {
  await openProject('Levels');
  await clickCard('a1');
  await pressShown('the Audio tab', '#right-panel [role="tab"]', 'Audio');
  const thumb = await waitFor('the volume slider', () => centreOf(page, '#inspector-volume-a1 .inspectorSlider__thumb'));
  const track = await page.evaluate(`document.querySelector('#inspector-volume-a1').getBoundingClientRect().width`);
  // An eighth of the slider's 72 dB to the left: about -9 dB.
  await dragAcross(page, thumb, { x: thumb.x - track / 8, y: thumb.y });
  const volume = await waitFor('the dragged volume in the project file', () => storedClip('levels', 'a1').volume);
  const shownDb = Number(/^(-?[\d.]+) dB$/.exec(await page.evaluate(`document.querySelector('[aria-label="Edit Volume"]').textContent`))[1]);
  assert.ok(shownDb < -5 && shownDb > -13, `the slider reads ${shownDb} dB`);
  assert.equal(volume, Math.round(10 ** (shownDb / 20) * 1000) / 10, `${volume} % stored for ${shownDb} dB shown`);
  await pressShown('the Fades group', '[data-inspector-section="fades"] .inspectorSection__title', 'Fades');
  await typeInto('inspector-audio-fadeOut-a1', '0.5');
  await waitFor('the fade-out in the project file', () => storedClip('levels', 'a1').audioFadeOutSec === 0.5);

  await clickCard('a2');
  await pressShown('the Mute switch', '[data-inspector-section="audio"] input[role="switch"]');
  await waitFor('the mute in the project file', () => storedClip('levels', 'a2').audioSettings?.muted === true);

  await clickCard('a3');
  await pressShown('the Fades group', '[data-inspector-section="fades"] .inspectorSection__title', 'Fades');
  await typeInto('inspector-audio-fadeIn-a3', '1');
  await waitFor('the fade-in in the project file', () => storedClip('levels', 'a3').audioFadeInSec === 1);

  const level = 0.5 * 10 ** (shownDb / 20);
  /** The first channel of a sound holds the levels set, each within a tenth, `shift(t)` seconds after t. */
  const check = (samples, what, shift = () => 0) => {
    const at = (from, to) => toneLevel(samples, from + shift(from), to + shift(from), 440);
    const near = (got, want, where) => assert.ok(Math.abs(got - want) <= Math.max(0.1 * want, 0.003), `${what}, ${where}: ${got.toFixed(4)} against ${want.toFixed(4)}`);
    near(at(0.2, 1.4), level, 'the first clip at its dragged volume');
    // A sound fade eases out and in by the square of its progress: a quarter of the level half-way.
    near(at(1.7, 1.8), level * 0.25, 'half-way through its fade-out');
    near(at(2.1, 3.9), 0, 'the muted clip');
    near(at(4.45, 4.55), 0.5 * 0.25, 'half-way through the last clip\'s fade-in');
    near(at(5.2, 5.8), 0.5, 'the last clip after its fade-in');
  };
  const [exported] = decodedSound(await exportFromHome('Levels'));
  check(exported, 'the export');
  const loudest = (from, to) => Math.max(...exported.subarray(Math.round(from * 48000), Math.round(to * 48000)).map(Math.abs));
  assert.ok(loudest(2.02, 3.98) < 0.001, `the muted clip peaks at ${loudest(2.02, 3.98)} in the export`);
  assert.ok(loudest(4.0, 4.02) < 0.01, 'the fade-in starts from silence');
  // The preview's timing at each cut is its engine's (checked elsewhere); its levels and fade shapes
  // are read where its sound around each moment best matches the export's.
  await checkPreviewSound(desktop, page, ([heard]) => check(heard, 'the preview', lagsOf(exported, heard)));
});

/**
 * The lag (s, within ±0.3) of `late` behind `early` at each time t asked for: where their 10 ms
 * envelopes agree best within 0.6 s of t. On two loaded cores the preview was heard starting a clip
 * after a muted one about 0.3 s late. A search costs a tenth of a second of processor time and the
 * checks read several tones at one time, so each time's lag is searched once.
 */
function lagsOf(early, late) {
  const envelope = (samples, from) => Array.from({ length: 120 }, (_, k) => toneLevel(samples, from + k * 0.01, from + (k + 1) * 0.01, 440));
  const found = new Map();
  return (t) => {
    if (found.has(t)) return found.get(t);
    const base = envelope(early, Math.max(0, t - 0.6));
    let best = { lag: 0, error: Infinity };
    for (let lag = -0.3; lag <= 0.3; lag += 0.005) {
      if (t - 0.6 + lag < 0) continue;
      const error = envelope(late, Math.max(0, t - 0.6) + lag).reduce((sum, v, k) => sum + (v - base[k]) ** 2, 0);
      if (error < best.error) best = { lag, error };
    }
    found.set(t, best.lag);
    return best.lag;
  };
}

test('the AI Audio Enhancer takes the hiss out from under festival speech, keeps its words and brings it to -16 LUFS, in the export too', async () => {
  await openProject('Noisy speech');
  await clickCard('s1');
  await pressShown('the Audio tab', '#right-panel [role="tab"]', 'Audio');
  await pressShown('the AI Audio Enhancer section', '[data-inspector-section="ai_audio_enhancer"] .inspectorSection__title', 'AI Audio Enhancer');
  await pressShown('AI Audio Enhancer', '#inspector-enhance-s1-run', 'AI Audio Enhancer');
  const record = await waitFor('the enhancement in the project file', () => storedClip('noisyspeech', 's1').audioEnhancement ?? null, 180_000);
  const source = path.join(desktop.root, 'footage', 'noisy.mkv');
  // The pause between the sentences, clear of each one's last and first sound.
  const [first, second] = speech.phrases;
  const pause = [first.end + 0.2, second.onset - 0.2];
  const speaking = [second.onset, second.end];
  const contrast = (file) => rmsDb(file, ...speaking) - rmsDb(file, ...pause);
  const before = contrast(source);
  const after = contrast(record.path);
  assert.ok(before < 25, `the footage's speech stands ${before.toFixed(1)} dB above its hiss`);
  assert.ok(after > before + 8, `the enhanced speech stands ${after.toFixed(1)} dB above the pause, the footage's ${before.toFixed(1)} dB`);
  const integrated = loudnessOf(record.path, 0, speech.duration);
  assert.ok(Math.abs(integrated + 16) <= 1, `the enhanced sound reads ${integrated} LUFS`);
  const script = speech.phrases.map((p) => p.text);
  const heard = pocketsphinxContinuous(record.path).map((w) => w.text);
  assert.ok(wordErrors(script, heard).recall >= wordErrors(script, pocketsphinxContinuous(source).map((w) => w.text)).recall, `the enhanced speech says "${heard.join(' ')}"`);
  const exported = await exportFromHome('Noisy speech');
  assert.ok(Math.abs(loudnessOf(exported, 0, speech.duration) + 16) <= 1, 'the export plays the enhanced sound at its level');

  // The Noise removal slider dragged to its left end remixes the kept denoised sound with all of
  // the original: the hiss is back, and the model did not run again.
  await openProject('Noisy speech');
  await clickCard('s1');
  await pressShown('the Audio tab', '#right-panel [role="tab"]', 'Audio');
  await pressShown('the AI Audio Enhancer section', '[data-inspector-section="ai_audio_enhancer"] .inspectorSection__title', 'AI Audio Enhancer');
  const slider = await waitFor('the Noise removal slider', () =>
    page.evaluate(`(() => { const r = document.getElementById('inspector-enhance-s1-strength')?.getBoundingClientRect(); return r && r.width > 0 ? { left: r.left, right: r.right, y: r.top + r.height / 2 } : null; })()`));
  await dragAcross(page, { x: slider.right - 3, y: slider.y }, { x: slider.left - 20, y: slider.y });
  const remixed = await waitFor('the remix in the project file', () => storedClip('noisyspeech', 's1').audioEnhancement?.strength === 0 && storedClip('noisyspeech', 's1').audioEnhancement, 120_000);
  await waitFor('the remix note', () => page.evaluate(`document.querySelector('[data-enhance-message]')?.textContent === 'Noise removal updated.'`));
  assert.equal(remixed.denoisedPath, record.denoisedPath);
  assert.notEqual(remixed.path, record.path);
  const unremoved = contrast(remixed.path);
  assert.ok(unremoved < after - 8, `with no noise removal the speech stands ${unremoved.toFixed(1)} dB above the pause, ${after.toFixed(1)} dB with all of it`);
});

test('a detached sound and music on an audio track under it play at the volume and fade set on their audio cards, in the export and the preview', async () => {
  await openProject('Underscore');
  const sound = (id) => `.timelineClipCard[data-lane="audio"][data-clip-id="${id}"]`;
  const setVolume = async (db) => {
    await pressShown('the volume readout', '[aria-label="Edit Volume"]');
    await waitFor('the volume entry', () => page.evaluate(`document.activeElement?.getAttribute('aria-label') === 'Volume value'`));
    await page.client.Input.insertText({ text: String(db) });
    await pressKey(page, 'Enter', 'Enter', 13);
  };
  const lifted = (id) => JSON.parse(readFileSync(path.join(projectsDir, 'underscore.json'), 'utf8')).transcript.liftedClips.find((c) => c.id === id);
  // A sound selected on its own lane shows its sound sections, without the picture's tabs.
  await clickOn(sound('d1'));
  await waitFor('the detached sound in the inspector', () => page.evaluate(`document.getElementById('inspector-volume-d1') !== null`));
  await setVolume(-6);
  await waitFor('the detached sound\'s volume in the project file', () => storedClip('underscore', 'd1').volume === 50.1);
  // The music's row lies under the timeline's fold until it is scrolled to.
  await page.evaluate(`document.querySelector(${JSON.stringify(sound('m1'))}).scrollIntoView({ block: 'center' }), true`);
  await clickOn(sound('m1'));
  await waitFor('the music in the inspector', () => page.evaluate(`document.getElementById('inspector-volume-m1') !== null`));
  await setVolume(-12);
  await pressShown('the Fades group', '[data-inspector-section="fades"] .inspectorSection__title', 'Fades');
  await typeInto('inspector-audio-fadeIn-m1', '1');
  await waitFor('the music\'s volume and fade in the project file', () => lifted('m1').volume === 25.1 && lifted('m1').audioFadeInSec === 1);

  const footage = 0.5 * 0.501;
  const music = 0.25 * 0.251;
  const check = ([left], what, shift = () => 0) => {
    const at = (from, to, hz) => toneLevel(left, from + shift(from), to + shift(from), hz);
    const near = (got, want, where) => assert.ok(Math.abs(got - want) <= Math.max(0.1 * want, 0.003), `${what}, ${where}: ${got.toFixed(4)} against ${want.toFixed(4)}`);
    near(at(0.1, 0.4, 440), footage, 'the footage before the music');
    near(at(0.1, 0.4, 880), 0, 'no music before its start');
    near(at(0.95, 1.05, 880), music * 0.25, 'half-way through the music\'s fade-in');
    near(at(1.6, 3.4, 880), music, 'the music after its fade-in');
    near(at(1.6, 3.4, 440), footage, 'the footage under the music');
  };
  check(decodedSound(await exportFromHome('Underscore')), 'the export');
  const heard = await previewSound(desktop, page);
  check(heard, 'the preview');
});

test('source channels, pan, low cut, the peak limiter, noise reduction and the compressor set in the Audio tab shape the sound alike in the export and the preview', async () => {
  await openProject('Shaping');
  const setSlider = async (label, value) => {
    await pressShown(`the ${label} readout`, `[aria-label="Edit ${label}"]`);
    await waitFor(`the ${label} entry`, () => page.evaluate(`document.activeElement?.getAttribute('aria-label') === '${label} value'`));
    await page.client.Input.insertText({ text: String(value) });
    await pressKey(page, 'Enter', 'Enter', 13);
  };
  const open = (usageId, title) => pressShown(`the ${title} group`, `[data-inspector-section="${usageId}"] .inspectorSection__title`, title);
  const settings = (id) => storedClip('shaping', id).audioSettings ?? {};

  await clickCard('h1');
  await pressShown('the Audio tab', '#right-panel [role="tab"]', 'Audio');
  await open('stereo_channels', 'Stereo & channels');
  await pressShown('Right only', '[data-inspector-section="stereo_channels"] .inspectorSegmented button', 'Right only');
  await waitFor('the right channel alone in the project file', () => settings('h1').channels === 'right');
  await clickCard('h2');
  await open('stereo_channels', 'Stereo & channels');
  await setSlider('Pan', -50);
  await waitFor('the pan in the project file', () => settings('h2').pan === -50);
  await clickCard('h3');
  await open('tone', 'Tone');
  await setSlider('Low cut', 300);
  await waitFor('the low cut in the project file', () => settings('h3').lowCut === 300);
  await clickCard('h4');
  await open('dynamics_noise', 'Dynamics & noise');
  await pressShown('the limiter switch', '[data-inspector-section="peak_limiter"] input[role="switch"]');
  await setSlider('Peak ceiling', -12);
  await waitFor('the limiter in the project file', () => settings('h4').limiter === true && settings('h4').limiterCeiling === -12);
  await clickCard('h5');
  await open('dynamics_noise', 'Dynamics & noise');
  await pressShown('the noise reduction switch', '[data-inspector-section="reduce_quiet_background_noise"] input[role="switch"]');
  await setSlider('Noise threshold', -30);
  await waitFor('the noise reduction in the project file', () => settings('h5').noiseReduction === true && settings('h5').noiseThreshold === -30);
  await clickCard('h6');
  await open('dynamics_noise', 'Dynamics & noise');
  await pressShown('the compressor switch', '[data-inspector-section="compressor"] input[role="switch"]');
  await setSlider('Compressor threshold', -20);
  await setSlider('Compressor ratio', 5);
  await waitFor('the compressor in the project file', () => settings('h6').compressor === true && settings('h6').compressorThreshold === -20 && settings('h6').compressorRatio === 5);

  // The compressor as it is defined, run over the clip's tone: an envelope that rises in 5 ms and
  // falls in 150 ms, read against the threshold with a 6 dB soft knee.
  const compressed = (() => {
    const rise = Math.exp(-1 / (48000 * 0.005));
    const fall = Math.exp(-1 / (48000 * 0.15));
    const out = new Float32Array(2 * 48000);
    let envelope = 0;
    for (let i = 0; i < out.length; i++) {
      const x = 0.5 * Math.sin((2 * Math.PI * 440 * i) / 48000);
      const a = Math.abs(x) > envelope ? rise : fall;
      envelope = a * envelope + (1 - a) * Math.abs(x);
      const d = 20 * Math.log10(Math.max(envelope, 1e-12)) + 20;
      const reduction = d <= -3 ? 0 : d >= 3 ? 0.8 * d : (0.8 * (d + 3) ** 2) / 12;
      out[i] = x * 10 ** (-reduction / 20);
    }
    return toneLevel(out, 0.5, 1.5, 440);
  })();
  // A second-order high-pass at 300 Hz passes 100 Hz at (1/3)^2 / sqrt(1 + (1/3)^4) of its level.
  const hum = 1 / 9 / Math.sqrt(1 + 1 / 81);
  const check = ([left, right], what, shift = () => 0, glitches = 0) => {
    const at = (samples, from, to, hz) => toneLevel(samples, from + shift(from), to + shift(from), hz);
    const near = (got, want, where) => assert.ok(Math.abs(got - want) <= Math.max(0.1 * want, 0.004), `${what}, ${where}: ${got.toFixed(4)} against ${want.toFixed(4)}`);
    near(at(left, 0.3, 1.7, 440), 0, 'the left side with the right channel alone');
    near(at(left, 0.3, 1.7, 660), 0.1, 'the right channel on the left side');
    near(at(right, 0.3, 1.7, 660), 0.1, 'the right channel on its own side');
    near(at(left, 2.3, 3.7, 440), 0.5, 'the left side panned left');
    near(at(right, 2.3, 3.7, 660), 0.05, 'the right side panned half left');
    near(at(left, 4.3, 5.7, 100), 0.5 * hum, 'the hum under the low cut');
    near(at(left, 4.3, 5.7, 1000), 0.1, 'the tone above the low cut');
    const limited = Array.from(left.subarray(Math.round((6.3 + shift(6.3)) * 48000), Math.round((7.7 + shift(6.3)) * 48000)), Math.abs).sort((a, b) => b - a);
    const loudest = limited[Math.round(glitches * limited.length)];
    assert.ok(loudest > 0.2 && loudest <= 0.251 * 1.08, `${what}: the limited tone peaks at ${loudest.toFixed(3)}, its ceiling 0.251`);
    // The hiss between the bursts is gated down once the burst's envelope has fallen; the bursts
    // keep their level.
    near(at(left, 8.2, 8.9, 440), 0.3, 'a burst under the noise reduction');
    const hiss = 20 * Math.log10(Math.sqrt(left.subarray(Math.round((9.5 + shift(9.5)) * 48000), Math.round((9.95 + shift(9.5)) * 48000)).reduce((sum, v) => sum + v * v, 0) / (0.45 * 48000)));
    assert.ok(hiss < -60, `${what}: the hiss between the bursts at ${hiss.toFixed(1)} dBFS`);
    near(at(left, 12.5, 13.5, 440), compressed, 'the compressed tone');
  };
  const exported = decodedSound(await exportFromHome('Shaping'));
  check(exported, 'the export');
  const heard = await previewSound(desktop, page);
  // The sound server smooths over the odd late buffer of a loaded machine, with a few samples
  // beyond the ceiling around it: the preview's limit is read under its loudest thousandth.
  check(heard, 'the preview', lagsOf(exported[0], heard[0]), 0.001);
});

test('normalising and enhancing a clip of silence say they failed, and leave the clip and the enhanced-audio folder as they were', async () => {
  await openProject('Silent');
  const enhancedDir = path.join(projectsDir, 'enhanced-audio');
  const filesBefore = readdirSync(enhancedDir).sort();
  await clickCard('q1');
  await pressShown('the Audio tab', '#right-panel [role="tab"]', 'Audio');
  await pressShown('the Normalize group', '[data-inspector-section="normalize"] .inspectorSection__title', 'Normalize');
  await pressShown('Analyze and normalize', '#inspector-normalize-q1-run', 'Analyze and normalize');
  await waitFor('the failed analysis', () => page.evaluate(`document.querySelector('[data-normalize-message]')?.textContent === 'Audio analysis failed.'`), 60_000);
  await pressShown('the AI Audio Enhancer section', '[data-inspector-section="ai_audio_enhancer"] .inspectorSection__title', 'AI Audio Enhancer');
  await pressShown('AI Audio Enhancer', '#inspector-enhance-q1-run', 'AI Audio Enhancer');
  await waitFor('the failed enhancement', () => page.evaluate(`document.querySelector('[data-enhance-message]')?.textContent === 'Audio enhancement failed.'`), 60_000);
  const clip = storedClip('silent', 'q1');
  assert.deepEqual([clip.volume, clip.audioEnhancement], [undefined, undefined]);
  assert.deepEqual(readdirSync(enhancedDir).sort(), filesBefore);
  const work = path.join(desktop.cacheHome, 'com.harrowmint.lumenquill', 'work');
  assert.deepEqual(readdirSync(work).filter((name) => name.startsWith('speech-')), []);
});

test('Reset audio to defaults clears a clip\'s volume and fade as one step, which Ctrl+Z restores and Ctrl+Y clears again', async () => {
  await openProject('Levels');
  await clickCard('a1');
  await pressShown('the Audio tab', '#right-panel [role="tab"]', 'Audio');
  const set = storedClip('levels', 'a1');
  assert.ok(set.volume < 100 && set.audioFadeOutSec === 0.5, JSON.stringify(set));
  const readout = () => page.evaluate(`document.querySelector('[aria-label="Edit Volume"]')?.textContent ?? null`);
  const shown = await readout();
  await pressShown('Reset audio to defaults', '[data-inspector-section="audio"] .inspectorReset[title="Reset audio to defaults"]');
  const cleared = () => storedClip('levels', 'a1').volume === undefined && storedClip('levels', 'a1').audioFadeOutSec === undefined;
  await waitFor('the sound settings cleared', cleared);
  await waitFor('the slider at 0 dB', async () => (await readout()) === '0.0 dB');
  await pressKey(page, 'z', 'KeyZ', 90, 2);
  await waitFor('the volume and the fade back', () => storedClip('levels', 'a1').volume === set.volume && storedClip('levels', 'a1').audioFadeOutSec === 0.5);
  await waitFor('the slider back at the volume', async () => (await readout()) === shown);
  await pressKey(page, 'y', 'KeyY', 89, 2);
  await waitFor('the reset again', cleared);
  await waitFor('the slider at 0 dB again', async () => (await readout()) === '0.0 dB');
});

test('Cancel stops a running analysis or enhancement at once: no message, no result, and nothing of it left on disk', async () => {
  await openProject('Long');
  const enhancedDir = path.join(projectsDir, 'enhanced-audio');
  const work = path.join(desktop.cacheHome, 'com.harrowmint.lumenquill', 'work');
  const filesBefore = readdirSync(enhancedDir).sort();
  /** This desktop's processes that read the long footage or write the enhancer's files. */
  const ours = () =>
    execFileSync('ps', ['-eo', 'args'], { encoding: 'utf8' }).split('\n').filter((line) => line.includes(path.join(desktop.root, 'footage', 'long.mp4')) || (line.includes(desktop.cacheHome) && line.includes('speech-')));
  await clickCard('g1');
  await pressShown('the Audio tab', '#right-panel [role="tab"]', 'Audio');
  await pressShown('the Normalize group', '[data-inspector-section="normalize"] .inspectorSection__title', 'Normalize');
  await pressShown('Analyze and normalize', '#inspector-normalize-g1-run', 'Analyze and normalize');
  await waitFor('the analysis under way', () => page.evaluate(`document.getElementById('inspector-normalize-g1-run')?.textContent === 'Analyzing audio…'`));
  await pressShown('Cancel', '[data-inspector-section="normalize"] .inspectorActions button', 'Cancel');
  await waitFor('the analysis ended', () => page.evaluate(`document.getElementById('inspector-normalize-g1-run')?.textContent === 'Analyze and normalize'`), 10_000);
  assert.equal(await page.evaluate(`document.querySelector('[data-normalize-message]')?.textContent ?? null`), null);
  assert.equal(storedClip('long', 'g1').volume, undefined);
  await waitFor('no measurement left running', () => ours().length === 0, 10_000);
  await pressShown('the AI Audio Enhancer section', '[data-inspector-section="ai_audio_enhancer"] .inspectorSection__title', 'AI Audio Enhancer');
  await pressShown('AI Audio Enhancer', '#inspector-enhance-g1-run', 'AI Audio Enhancer');
  await waitFor('the noise removal under way', () => page.evaluate(`/^Removing background noise… \\d+%$/.test(document.getElementById('inspector-enhance-g1-run')?.textContent ?? '')`), 60_000);
  await pressShown('Cancel', '#inspector-enhance-g1-cancel', 'Cancel');
  await waitFor('the run ended', () => page.evaluate(`document.getElementById('inspector-enhance-g1-run')?.textContent === 'AI Audio Enhancer' && document.getElementById('inspector-enhance-g1-cancel') === null`), 10_000);
  assert.equal(await page.evaluate(`document.querySelector('[data-enhance-message]')?.textContent ?? null`), null);
  await waitFor('nothing of the run left on disk', () =>
    readdirSync(work).filter((name) => name.startsWith('speech-')).length === 0 && readdirSync(enhancedDir).sort().join() === filesBefore.join(), 10_000);
  assert.equal(storedClip('long', 'g1').audioEnhancement, undefined);
  // No worker or ffmpeg of the run goes on in the background.
  assert.deepEqual(ours(), []);
});

test('True peak with a typed target sets the gain that brings the clip\'s peak there, and the export peaks at it', async () => {
  await openProject('Levels');
  await clickCard('a3');
  await pressShown('the Audio tab', '#right-panel [role="tab"]', 'Audio');
  await pressShown('the Normalize group', '[data-inspector-section="normalize"] .inspectorSection__title', 'Normalize');
  await pressShown('True peak', '[data-inspector-section="normalize"] .inspectorSegmented button', 'True peak');
  await typeInto('inspector-normalize-a3-target', '-3');
  await pressShown('Analyze and normalize', '#inspector-normalize-a3-run', 'Analyze and normalize');
  const message = await waitFor('the result', () => page.evaluate(`document.querySelector('[data-normalize-message]')?.textContent ?? null`), 60_000);
  // ffmpeg's own true peak of the clip's span, heard on both sides.
  const run = spawnSync('ffmpeg', ['-hide_banner', '-ss', '4', '-t', '2', '-i', path.join(desktop.root, 'footage', 'tone.mp4'), '-map', '0:a:0', '-af', 'pan=stereo|c0=c0|c1=c0,loudnorm=I=-16:TP=-1:LRA=20:print_format=json', '-f', 'null', '-'], { encoding: 'utf8' });
  const truePeak = Number(JSON.parse(/\{[^{}]*"input_i"[^{}]*\}/.exec(run.stderr)[0]).input_tp);
  const gain = -3 - truePeak;
  assert.equal(message, `+${gain.toFixed(1)} dB applied.`);
  await waitFor('the volume in the project file', () => storedClip('levels', 'a3').volume === Math.round(10 ** (gain / 20) * 1000) / 10);
  const [left] = decodedSound(await exportFromHome('Levels'));
  const peak = Math.max(...left.subarray(5.2 * 48000, 5.8 * 48000).map(Math.abs));
  assert.ok(Math.abs(20 * Math.log10(peak) + 3) <= 0.3, `the clip peaks at ${(20 * Math.log10(peak)).toFixed(2)} dBFS in the export`);
});

test('volume keyframes added at the playhead ramp the sound between them alike in the export and the preview', async () => {
  await openProject('Ramp');
  await clickCard('r1');
  await pressShown('the Audio tab', '#right-panel [role="tab"]', 'Audio');
  await seekTo(page, 0.5);
  await pressShown('Add Volume keyframe', '[aria-label="Add Volume keyframe"]');
  await waitFor('the first key in the project file', () => storedClip('ramp', 'r1').keyframes?.volume?.length === 1);
  await seekTo(page, 3.5);
  await pressShown('the volume readout', '[aria-label="Edit Volume"]');
  await waitFor('the volume entry', () => page.evaluate(`document.activeElement?.getAttribute('aria-label') === 'Volume value'`));
  await page.client.Input.insertText({ text: '-20' });
  await pressKey(page, 'Enter', 'Enter', 13);
  const keys = await waitFor('the second key in the project file', () => storedClip('ramp', 'r1').keyframes?.volume?.length === 2 && storedClip('ramp', 'r1').keyframes.volume);
  assert.deepEqual(keys.map((k) => [Math.round(k.t * 10) / 10, k.v]), [[0.5, 100], [3.5, 10]], JSON.stringify(keys));

  const [exported] = decodedSound(await exportFromHome('Ramp'));
  const near = (got, want, what) => assert.ok(Math.abs(got - want) <= Math.max(0.1 * want, 0.003), `${what}: ${got.toFixed(4)} against ${want.toFixed(4)}`);
  near(toneLevel(exported, 0.1, 0.45, 440), 0.5, 'the export before the first key');
  near(toneLevel(exported, 3.55, 3.9, 440), 0.05, 'the export after the second key');
  const middle = toneLevel(exported, 1.95, 2.05, 440);
  assert.ok(middle < 0.45 && middle > 0.06, `the export half-way between the keys: ${middle}`);
  await checkPreviewSound(desktop, page, ([heard]) => {
    const shift = lagsOf(exported, heard);
    for (const [from, to] of [[0.1, 0.45], [1.0, 1.1], [1.95, 2.05], [3.0, 3.1], [3.55, 3.9]]) {
      near(toneLevel(heard, from + shift(from), to + shift(from), 440), toneLevel(exported, from, to, 440), `the preview from ${from} s`);
    }
  });
});

test('a fade typed on a clip played at twice its speed lasts as long on the timeline as typed, in the export and the preview', async () => {
  await openProject('Ramp');
  await clickCard('r2');
  await pressShown('the Audio tab', '#right-panel [role="tab"]', 'Audio');
  await pressShown('the Fades group', '[data-inspector-section="fades"] .inspectorSection__title', 'Fades');
  await typeInto('inspector-audio-fadeIn-r2', '1');
  await typeInto('inspector-audio-fadeOut-r2', '0.5');
  await waitFor('the fades in the project file', () => storedClip('ramp', 'r2').audioFadeInSec === 1 && storedClip('ramp', 'r2').audioFadeOutSec === 0.5);
  // The fast clip runs from 4 s to 6 s of the timeline, its tone at its own pitch.
  const [exported] = decodedSound(await exportFromHome('Ramp'));
  const near = (got, want, within, what) => assert.ok(Math.abs(got - want) <= within * want, `${what}: ${got.toFixed(4)} against ${want.toFixed(4)}`);
  const check = (samples, what, at, fading) => {
    const level = (from, to) => toneLevel(samples, from + at(from), to + at(from), 440);
    near(level(4.45, 4.55), 0.5 * 0.25, fading, `${what}, half-way through the fade-in`);
    near(level(5.1, 5.5), 0.5, 0.1, `${what}, after the fade-in`);
    near(level(5.7, 5.8), 0.5 * 0.25, fading, `${what}, half-way through the fade-out`);
  };
  check(exported, 'the export', () => 0, 0.1);
  // The preview sets a fade's gain once a frame, so half-way through it may stand a frame (a
  // fifteenth of a 0.5 s fade's course) off: a fifth either way of the level there.
  await checkPreviewSound(desktop, page, ([heard]) => check(heard, 'the preview', lagsOf(exported, heard), 0.2));
});

test('a clip whose enhanced speech is gone from disk says so in its section, and the export names the clip and what to do instead of failing in ffmpeg', async () => {
  await openProject('Gone');
  await clickCard('z1');
  await pressShown('the Audio tab', '#right-panel [role="tab"]', 'Audio');
  await pressShown('the AI Audio Enhancer section', '[data-inspector-section="ai_audio_enhancer"] .inspectorSection__title', 'AI Audio Enhancer');
  await waitFor('the missing-file alert', () => page.evaluate(`document.querySelector('[data-inspector-section="ai_audio_enhancer"] [role="alert"]')?.textContent === 'The enhanced audio file is missing. Choose Original or enhance again.'`));
  assert.equal(await page.evaluate(`document.getElementById('inspector-enhance-z1-enhanced').disabled`), true);
  await pressIn(page, 'Export in the title bar', 'button.lq-titlebar-export', 'Export');
  await pressIn(page, 'Export MP4', 'button.lq-export-start', 'Export MP4');
  const failure = await waitFor('the export\'s failure', () => page.evaluate(`document.querySelector('.lq-export-dialog [role="alert"], .lq-export-error')?.textContent ?? null`), 60_000);
  assert.match(failure, /The enhanced speech of the clip from tone\.mp4 at 0:01 on the timeline is missing\. Select the clip and choose Original in its AI Audio Enhancer, or enhance it again, then export again\./);
  assert.doesNotMatch(failure, /ffmpeg/);
  await pressIn(page, 'Close', '.lq-export-dialog button', 'Close');
  // Original brings the footage's sound back, and the export goes through.
  await pressShown('Original', '#inspector-enhance-z1-original', 'Original');
  await waitFor('the bypass in the project file', () => storedClip('gone', 'z1').audioEnhancement?.bypassed === true);
  const [left] = decodedSound(await exportFromHome('Gone'));
  assert.ok(Math.abs(toneLevel(left, 1.3, 2.7, 440) - 0.5) < 0.05, 'the export plays the footage\'s own sound');
});
