// The sound of an export in the real application, as the preview plays it: footage and music with
// tones of known level, read back per channel and per stretch of the exported file and of what the
// preview plays into the sound server. Mono footage and music are on both sides at their own level
// beside stereo footage that keeps its sides, also with two channels chosen in the advanced view;
// music fades out as its sound fade says; a clip whose speech was enhanced is heard with the
// enhanced file's tone in place of its footage's, and with its footage's again once "Original" is
// chosen; a detached sound moved in time is heard where it was moved, and footage with uneven
// frames keeps each beep within a frame of its flash.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { openFromHome, press as pressIn, pressShown, uncoveredPoint, waitFor, writeProjectFile } from './desktop.mjs';
import { beepStarts, checkPreviewSound, decodedSound, exportFromHome as exportIn, previewSound as previewSoundIn, setField as setFieldIn, text as textIn, toneLevel } from './export_fixtures.mjs';
import { startSoundPreview } from './preview_fixtures.mjs';

let desktop;
let page;
let exportsDir;

const press = (what, selector, text) => pressIn(page, what, selector, text);
const text = (selector) => textIn(page, selector);
const setField = (selector, value) => setFieldIn(page, selector, value);
const exportFromHome = (name, choose) => exportIn(page, exportsDir, name, choose);
const previewSound = () => previewSoundIn(desktop, page);

before(async () => {
  ({ desktop, page, exportsDir } = await startSoundPreview(writeSoundProjects));
});

after(async () => {
  await desktop?.stop();
});


/** Footage whose tone has a known level on each channel: 440 Hz of peak `sides[c]` on channel c. */
function toneFootage(file, sides, seconds, sampleRate = 48000) {
  const exprs = sides.map((a) => `${a}*sin(2*PI*440*t)`).join('|');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc2=s=320x180:r=30:d=${seconds}`,
    '-f', 'lavfi', '-i', `aevalsrc=${exprs}:s=${sampleRate}:d=${seconds}`, '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p',
    '-c:a', 'aac', '-b:a', '256k', file,
  ]);
}

const soundClip = (id, sourceId, from, to, more = {}) => ({ id, sourceId, in: from, out: to, transcript: null, mask: null, trimmedGaps: [], ...more });
const footageInfo = (seconds, channels, sampleRate = 48000) => ({
  duration: seconds, hasAudio: true, hasVideo: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264', audioCodec: 'aac', audioSampleRate: sampleRate, audioChannels: channels,
});

/** The projects of the sound cases, written before the application starts. */
function writeSoundProjects({ projectsDir, mediaDir }) {
  const media = (name) => path.join(mediaDir, name);
  toneFootage(media('mono.mp4'), [0.5], 6, 44100);
  toneFootage(media('sides.mp4'), [0.5, 0.1], 6);
  // A mono 880 Hz tone of peak 0.25 for an audio lane, told apart from the footage by its pitch.
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'aevalsrc=0.25*sin(2*PI*880*t):s=48000:d=6', '-c:a', 'pcm_s16le', media('music.wav')]);
  const sources = [
    { id: 'mono', sourcePath: media('mono.mp4'), proxyPath: media('mono.mp4'), info: footageInfo(6, 1, 44100) },
    { id: 'sides', sourcePath: media('sides.mp4'), proxyPath: media('sides.mp4'), info: footageInfo(6, 2) },
    { id: 'music', sourcePath: media('music.wav'), proxyPath: media('music.wav'), info: { duration: 6, hasAudio: true, hasVideo: false, audioCodec: 'pcm_s16le', audioSampleRate: 48000, audioChannels: 1 } },
  ];
  const project = (id, name, clips, liftedClips = []) =>
    writeProjectFile(projectsDir, { id, name, transcript: { kind: 'video', sources, clips, liftedClips, output: { width: 320, height: 180, fps: 30 } } });
  // A project of one file's clips, the file named by its source id.
  const oneFileProject = (id, name, file, info, clips) =>
    writeProjectFile(projectsDir, {
      id, name, transcript: { kind: 'video', sources: [{ id: file.split('.')[0], sourcePath: media(file), proxyPath: media(file), info }], clips, output: { width: 320, height: 180, fps: 30 } },
    });
  // Stereo footage, then mono footage, and mono music on an audio lane across the cut; nothing pans or equalises.
  project('levels', 'Levels', [soundClip('l1', 'sides', 0, 2), soundClip('l2', 'mono', 0, 2)], [
    soundClip('m1', 'music', 0, 2, { connectStartSec: 1, videoEnabled: false, linked: false, audioTrack: 1 }),
  ]);
  // The same two, mono first.
  project('order', 'Order', [soundClip('o1', 'mono', 0, 2), soundClip('o2', 'sides', 0, 2)]);
  // Music on an audio lane fading out over its last 1.5 s, as the audio inspector sets it on its sound.
  project('fadedmusic', 'Faded music', [soundClip('f1', 'sides', 0, 4)], [
    soundClip('m1', 'music', 0, 3, { connectStartSec: 0.5, videoEnabled: false, linked: false, audioTrack: 1, audioFadeOutSec: 1.5 }),
  ]);
  // Black footage with a white frame and a 50 ms 1 kHz beep at every whole second of the file. The
  // first clip's sound, detached, is moved a quarter second later; the second plays as recorded.
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=black:s=320x180:r=30:d=8', '-f', 'lavfi', '-i', "aevalsrc='0.5*sin(2*PI*1000*t)*lt(mod(t,1),0.05)':s=48000:d=8",
    '-vf', "drawbox=c=white:t=fill:enable='lt(mod(t,1),0.03)'", '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-b:a', '256k', media('flash.mp4'),
  ]);
  oneFileProject('shiftedsound', 'Shifted sound', 'flash.mp4', footageInfo(8, 1), [soundClip('d1', 'flash', 0.5, 3.5, { linked: false, audioOffsetSec: 0.25 }), soundClip('d2', 'flash', 4.5, 6.5)]);
  // Footage whose frames come at 30 a second for 4 s, then at 15, its first 21 ms in: black with a
  // white frame and a beep at 21 ms past every whole second. Cut across both rates and back.
  const flash = "drawbox=c=white:t=fill:enable='lt(mod(t\\,1)\\,0.03)'";
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `color=c=black:s=320x180:r=30:d=4,${flash}`, '-f', 'lavfi', '-i', `color=c=black:s=320x180:r=15:d=4,setpts=PTS+4/TB,${flash}`,
    '-f', 'lavfi', '-i', "aevalsrc='0.5*sin(2*PI*1000*t)*lt(mod(t-0.021,1),0.05)*gte(t,0.021)':s=48000:d=8.021",
    '-filter_complex', '[0:v][1:v]concat=n=2:v=1:a=0,setpts=PTS+0.021/TB[v]', '-map', '[v]', '-map', '2:a', '-fps_mode', 'vfr',
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-b:a', '256k', media('uneven.mkv'),
  ]);
  oneFileProject('uneven', 'Uneven frames', 'uneven.mkv', footageInfo(8.021, 1), [[4.5, 5.3], [5.5, 6.3], [6.45, 7.3], [0.5, 1.3], [4.95, 5.2], [6.9, 7.4]].map(([from, to], i) => soundClip(`u${i}`, 'uneven', from, to)));
  // A camera's file whose sound track starts 1.478 s after its picture: a white frame at every whole
  // second of the file, and on its sound a beep at every whole second from 2 s, a 440 Hz tone over
  // 2.7..3.3 s and a 660 Hz one over 4.2..4.6 s. The cut drops 2.6..3.5 s, the 440 Hz tone with it.
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `color=c=black:s=320x180:r=30:d=8,${flash}`, '-itsoffset', '1.478', '-f', 'lavfi',
    '-i', "aevalsrc='0.5*sin(2*PI*1000*t)*lt(mod(t+1.478,1),0.05)+0.3*sin(2*PI*440*t)*between(t+1.478,2.7,3.3)+0.3*sin(2*PI*660*t)*between(t+1.478,4.2,4.6)':s=48000:d=6.522",
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-b:a', '256k', media('late.mp4'),
  ]);
  oneFileProject('latesound', 'Late sound', 'late.mp4', footageInfo(8, 1), [soundClip('s1', 'late', 0.5, 2.6), soundClip('s2', 'late', 3.5, 6.9)]);
  // A phone's file whose sound ends at 4.5 s, 3.5 s before its picture: a beep at every whole second
  // of its sound. The last clip runs 2.4 s past the sound's end.
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `color=c=black:s=320x180:r=30:d=8,${flash}`, '-f', 'lavfi',
    '-i', "aevalsrc='0.5*sin(2*PI*1000*t)*lt(mod(t,1),0.05)':s=48000:d=4.5",
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-b:a', '256k', media('short.mp4'),
  ]);
  oneFileProject('shortsound', 'Short sound', 'short.mp4', footageInfo(8, 1), [soundClip('h1', 'short', 0.5, 2.6), soundClip('h2', 'short', 3.5, 6.9)]);
  // Mono footage alone, for an export asked for two channels.
  project('monotalk', 'Mono talk', [soundClip('t1', 'mono', 0, 2), soundClip('t2', 'mono', 3, 5)]);
  // The mono footage's speech as the enhancer leaves it: a stereo WAV in the enhanced-audio folder,
  // timed as the footage, whose tone is told apart from the footage's: 660 Hz, then 880 Hz from
  // 2 s, at peak 0.3. The first clip plays it over source 1..3 s, the second plays its source.
  const enhancedDir = path.join(projectsDir, 'enhanced-audio');
  mkdirSync(enhancedDir, { recursive: true });
  const enhanced = path.join(enhancedDir, 'speech-3f2b8c1e-4d5a-4b6c-9e7f-0a1b2c3d4e5f.wav');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', "aevalsrc='0.3*sin(2*PI*if(lt(t,2),660,880)*t)':s=48000:c=stereo:d=6", '-c:a', 'pcm_s16le', enhanced]);
  project('enhanced', 'Enhanced', [soundClip('e1', 'mono', 1, 3, { audioEnhancement: { version: 1, path: enhanced } }), soundClip('e2', 'mono', 3, 5)]);
}

/** Each channel's level of a tone of `hz` between two times, to two decimals. */
const levels = (channels, from, to, hz = 440) => channels.map((samples) => Math.round(toneLevel(samples, from, to, hz) * 100) / 100);

test('mono footage and mono music export on both sides at their own level, beside stereo footage that keeps its sides, as the preview plays them', async () => {
  const sound = decodedSound(await exportFromHome('Levels'));
  assert.equal(sound.length, 2);
  assert.deepEqual(levels(sound, 0.2, 0.8), [0.5, 0.1], 'the stereo footage alone');
  assert.deepEqual(levels(sound, 2.2, 2.8), [0.5, 0.5], 'the mono footage');
  assert.deepEqual(levels(sound, 1.2, 2.8, 880), [0.25, 0.25], 'the mono music across the cut');
  // The preview, heard from its first sound, away from the cuts its players take a moment over.
  await checkPreviewSound(desktop, page, (heard) => {
    for (const [from, to, hz, what] of [[0.3, 0.7, 440, 'the stereo footage'], [2.3, 2.7, 440, 'the mono footage'], [1.3, 1.7, 880, 'the music over the stereo footage'], [2.3, 2.7, 880, 'the music over the mono footage']]) {
      const [played, exported] = [levels(heard, from, to, hz), levels(sound, from, to, hz)];
      assert.ok(played.every((level, c) => Math.abs(level - exported[c]) <= 0.03), `${what}: the preview plays ${played}, the export has ${exported}`);
    }
  });
});

test('mono footage alone exported with two channels chosen is on both at its own level', async () => {
  const sound = decodedSound(await exportFromHome('Mono talk', async () => {
    await press('Advanced', '.lq-export-mode button', 'Advanced');
    await waitFor('the advanced view', () => page.evaluate(`!!document.querySelector('.lq-export-channels')`));
    await setField('.lq-export-channels', '2');
  }));
  assert.equal(sound.length, 2);
  assert.deepEqual(levels(sound, 0.2, 3.8), [0.5, 0.5]);
});

test('stereo footage after mono footage keeps its two sides in the export', async () => {
  const sound = decodedSound(await exportFromHome('Order'));
  assert.equal(sound.length, 2);
  assert.deepEqual(levels(sound, 0.2, 1.8), [0.5, 0.5], 'the mono footage');
  assert.deepEqual(levels(sound, 2.2, 3.8), [0.5, 0.1], 'the stereo footage');
});

test('music on an audio lane fades out in the export and in the preview as its sound fade says', async () => {
  const sound = decodedSound(await exportFromHome('Faded music'));
  assert.deepEqual(levels(sound, 0.7, 1.9, 880), [0.25, 0.25], 'before the fade');
  const during = levels(sound, 2.6, 2.9, 880);
  assert.ok(during.every((level) => level > 0.05 && level < 0.2), `half-way through the fade: ${during}`);
  const end = levels(sound, 3.3, 3.45, 880);
  assert.ok(end.every((level) => level < 0.05), `at the fade's end: ${end}`);
  assert.deepEqual(levels(sound, 0.7, 3.45), [0.5, 0.1], 'the footage under it, untouched');
  // The preview fades it the same way.
  const heard = await previewSound();
  for (const [from, to, what] of [[0.7, 1.9, 'before the fade'], [2.6, 2.9, 'half-way through it'], [3.3, 3.45, 'at its end']]) {
    const [played, exported] = [levels(heard, from, to, 880), levels(sound, from, to, 880)];
    assert.ok(played.every((level, c) => Math.abs(level - exported[c]) <= 0.03), `${what}: the preview plays ${played}, the export has ${exported}`);
  }
});

/**
 * Each channel's level of each tone over stretches away from the cuts, in the export's `sound` and
 * in what the preview played (a mono export is heard on both sides): the preview's within 0.03 of
 * the export's; the export's.
 */
function heardAsExported(sound, heard, stretches) {
  return stretches.map(([from, to, hz]) => {
    const [played, exported] = [levels(heard, from, to, hz), levels(sound, from, to, hz)];
    assert.ok(played.every((level, c) => Math.abs(level - exported[c % exported.length]) <= 0.03), `${hz} Hz over ${from}..${to} s: the preview plays ${played}, the export has ${exported}`);
    return exported;
  });
}

test("a clip whose speech was enhanced plays the enhanced file in its place, from the clip's own in point, in the export and in the preview", async () => {
  const sound = decodedSound(await exportFromHome('Enhanced'));
  // Source 1..3 s of the enhanced file: 660 Hz for the clip's first second, 880 Hz for its second;
  // none of the footage's 440 Hz under it. Then the second clip's footage, on both sides at its level.
  const exported = heardAsExported(sound, await previewSound(), [[0.3, 0.7, 660], [0.3, 0.7, 440], [1.3, 1.7, 880], [1.3, 1.7, 660], [2.3, 2.7, 440], [2.3, 2.7, 880]]);
  assert.deepEqual(exported, [[0.3, 0.3], [0, 0], [0.3, 0.3], [0, 0], [0.5, 0.5], [0, 0]]);
});

test('"Original" in the clip\'s AI Audio Enhancer section brings its own sound back, in the preview at once and in the export', async () => {
  await openFromHome(page, 'Enhanced');
  const { x, y } = await uncoveredPoint(page, '.timelineClipCard[data-lane="video"][data-clip-id="e1"]');
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
    await page.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
  }
  await pressShown(page, 'the Audio tab', '#right-panel [role="tab"]', 'Audio');
  await pressShown(page, 'the AI Audio Enhancer section', '[data-inspector-section="ai_audio_enhancer"] .inspectorSection__title', 'AI Audio Enhancer');
  await pressShown(page, 'Original', '#inspector-enhance-e1-original', 'Original');
  const stored = path.join(desktop.appDataDir, 'projects', 'enhanced.json');
  await waitFor('the bypass saved', () => JSON.parse(readFileSync(stored, 'utf8')).transcript.clips[0].audioEnhancement?.bypassed === true);
  const heard = await previewSound();
  // Mono footage alone exports mono.
  const exported = heardAsExported(decodedSound(await exportFromHome('Enhanced')), heard, [[0.3, 0.7, 440], [0.3, 0.7, 660], [1.3, 1.7, 880], [2.3, 2.7, 440]]);
  assert.deepEqual(exported, [[0.5], [0], [0], [0.5]]);
});

/** The times of a file's frames that are mostly white. */
function flashTimes(file) {
  const report = execFileSync('sh', ['-c', 'ffmpeg -hide_banner -nostats -i "$1" -map 0:v:0 -vf "signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-" -f null - 2>/dev/null', 'sh', file], { encoding: 'utf8', maxBuffer: 1 << 26 });
  const times = [];
  let at = 0;
  for (const line of report.split('\n')) {
    const time = /pts_time:([\d.]+)/.exec(line);
    if (time) at = Number(time[1]);
    const luma = /YAVG=([\d.]+)/.exec(line);
    if (luma && Number(luma[1]) > 100) times.push(at);
  }
  return times;
}

const within = (times, expected, tolerance) => times.length === expected.length && times.every((t, i) => Math.abs(t - expected[i]) <= tolerance);

test('a detached sound moved a quarter second later plays and exports there, its picture where it was, and the next clip in step', async () => {
  const file = await exportFromHome('Shifted sound');
  // The first clip shows source 0.5..3.5 from 0 and the second 4.5..6.5 from 3: flashes at 0.5, 1.5,
  // 2.5, then 3.5 and 4.5; the first clip's beeps come a quarter second after its flashes.
  const flashes = flashTimes(file);
  assert.ok(within(flashes, [0.5, 1.5, 2.5, 3.5, 4.5], 0.034), `flashes at ${flashes}`);
  const beeps = beepStarts(decodedSound(file)[0]);
  assert.ok(within(beeps, [0.75, 1.75, 2.75, 3.5, 4.5], 0.02), `beeps at ${beeps}`);
  // The preview, heard from the moved sound's first beep, plays the second clip's beeps 2.75 s and
  // 3.75 s after it, not a whole number of seconds as they were before the move.
  // A second play when the first misses: on a loaded machine the preview's switch to the next clip
  // once came 65 ms late, which is the machine's, not the move's (the check tells 2.75 from 3).
  await checkPreviewSound(desktop, page, ([left]) => {
    const heard = beepStarts(left);
    assert.ok(within(heard, [0, 1, 2, 2.75, 3.75], 0.06), `the preview's beeps at ${heard}`);
  });
});

test('footage with uneven frames exports every flash within a frame of its beep, after every cut', async () => {
  const file = await exportFromHome('Uneven frames');
  // A frame of the 15 fps stretch lasts two of the export's: each flash counts from its first.
  const flashes = flashTimes(file).filter((time, i, all) => i === 0 || time - all[i - 1] > 0.1);
  const beeps = beepStarts(decodedSound(file)[0]);
  assert.equal(beeps.length, 6, `beeps at ${beeps}`);
  assert.ok(within(flashes, beeps, 1 / 30), `flashes at ${flashes}, beeps at ${beeps}`);
});

test('footage whose sound starts after its picture exports each beep on its flash, and a cut drops the sound heard over its picture', async () => {
  const file = await exportFromHome('Late sound');
  // Source 0.5..2.6 from 0 and 3.5..6.9 from 2.1: flashes at source 1, 2, 4, 5 and 6; no beep at
  // source 1, before the sound starts.
  const flashes = flashTimes(file);
  assert.ok(within(flashes, [0.5, 1.5, 2.6, 3.6, 4.6], 1 / 30), `flashes at ${flashes}`);
  const [sound] = decodedSound(file);
  const beeps = beepStarts(sound);
  assert.ok(within(beeps, flashes.slice(1), 1 / 30), `beeps at ${beeps}, flashes at ${flashes}`);
  const start = execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'a:0', '-show_entries', 'stream=start_time', '-of', 'csv=p=0', file], { encoding: 'utf8' });
  assert.ok(Math.abs(Number(start)) < 0.03, `the sound starts at ${start}`);
  assert.ok(Math.abs(sound.length / 48000 - 5.5) < 0.05, `${sound.length / 48000} s of sound`);
  // The cut's tone is heard nowhere; the kept one where its stretch of picture plays (2.1 + 0.7).
  assert.ok(toneLevel(sound, 0, sound.length / 48000, 440) < 0.01, 'the cut tone is heard');
  assert.ok(Math.abs(toneLevel(sound, 2.85, 3.15, 660) - 0.3) < 0.05, `the kept tone at ${toneLevel(sound, 2.85, 3.15, 660)}`);
});

test('footage whose sound ends before its picture exports sound as long as its picture, silent past the file\'s sound', async () => {
  const file = await exportFromHome('Short sound');
  // Source 0.5..2.6 from 0 and 3.5..6.9 from 2.1: 5.5 s, beeps at source 1, 2 and 4, and no sound
  // after source 4.5, which plays at 3.1.
  const probed = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration:stream=codec_type,duration', '-of', 'json', file], { encoding: 'utf8' }));
  const lengths = Object.fromEntries(probed.streams.map((stream) => [stream.codec_type, Number(stream.duration)]));
  for (const [what, length] of [['the container', Number(probed.format.duration)], ['the picture', lengths.video], ['the sound', lengths.audio]]) {
    assert.ok(Math.abs(length - 5.5) < 0.05, `${what} lasts ${length} s`);
  }
  const [sound] = decodedSound(file);
  assert.ok(Math.abs(sound.length / 48000 - 5.5) < 0.05, `${sound.length / 48000} s of sound decoded`);
  const beeps = beepStarts(sound);
  assert.ok(within(beeps, [0.5, 1.5, 2.6], 1 / 30), `beeps at ${beeps}`);
  const tail = sound.slice(Math.round(3.15 * 48000)).reduce((peak, value) => Math.max(peak, Math.abs(value)), 0);
  assert.ok(tail < 0.01, `the tail peaks at ${tail}`);
});
