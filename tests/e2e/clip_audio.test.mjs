// A clip's sound as the user sets it in the Audio tab of the real application, read back from the
// export's samples with ffmpeg: a clip whose speech was enhanced is normalised by the level of the
// enhanced sound it plays, not by its footage's, and lands on the target loudness in the export.

import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { openProjectCard, projectFolders, startDesktop, waitFor, writeProjectFile } from './desktop.mjs';
import { exportFromHome as exportIn } from './export_fixtures.mjs';
import { inspectorDriver } from './inspector_fixtures.mjs';

let desktop;
let page;
let projectsDir;
let exportsDir;
let clickCard, pressShown;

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

function writeAudioProjects() {
  const { mediaDir } = projectFolders(desktop);
  const media = (name) => path.join(mediaDir, name);
  // Loud footage whose enhanced speech is 20 dB quieter: a stereo WAV in the enhanced-audio folder,
  // timed as the footage, as the enhancer leaves it.
  toneFootage(media('loud.mp4'), 0.5, 6);
  const enhanced = path.join(projectsDir, 'enhanced-audio', 'speech-7d1e2f3a-4b5c-4d6e-8f70-8192a3b4c5d6.wav');
  mkdirSync(path.dirname(enhanced), { recursive: true });
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'aevalsrc=0.05*sin(2*PI*660*t):s=48000:c=stereo:d=6', '-c:a', 'pcm_s16le', enhanced]);
  writeProjectFile(projectsDir, {
    id: 'enhancedlevel', name: 'Enhanced level', transcript: {
      kind: 'video',
      sources: [{ id: 'loud', sourcePath: media('loud.mp4'), proxyPath: media('loud.mp4'), info: footageInfo(6, 1) }],
      clips: [clipOf('e1', 'loud', 1, 4, { audioEnhancement: { version: 1, path: enhanced } })],
      output: { width: 320, height: 180, fps: 30 },
    },
  });
}

/** ffmpeg's integrated loudness (LUFS) of a file's sound between two times. */
function loudnessOf(file, from, seconds) {
  const run = spawnSync('ffmpeg', ['-hide_banner', '-nostats', '-ss', String(from), '-t', String(seconds), '-i', file, '-map', '0:a:0', '-af', 'ebur128', '-f', 'null', '-'], { encoding: 'utf8' });
  return Number(/I:\s+(-?[\d.]+) LUFS/.exec(run.stderr.slice(run.stderr.lastIndexOf('Summary:')))?.[1]);
}

before(async () => {
  desktop = await startDesktop();
  ({ projectsDir } = projectFolders(desktop));
  exportsDir = path.join(desktop.root, 'exports');
  mkdirSync(exportsDir);
  writeAudioProjects();
  const app = await desktop.launch();
  page = await desktop.connect(app.port);
  await page.evaluate(`localStorage.setItem('ve_export_folder', ${JSON.stringify(exportsDir)}), true`);
  ({ clickCard, pressShown } = inspectorDriver(() => page, projectsDir));
});

after(async () => {
  await desktop?.stop();
});

test('normalising a clip whose speech was enhanced measures the enhanced sound it plays, and the export lands on the target', async () => {
  await openProjectCard(page, 'Enhanced level');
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
