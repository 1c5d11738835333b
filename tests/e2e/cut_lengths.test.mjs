// A word cut in a project file while its clip still covers it, as a file written by hand holds it
// (a cut id, the clip's own transcript null) and as an older file holds it (the clip's own words
// with a keep mask). The timeline stays in the clips' time, the cut word's stretch marked on its
// card; the preview skips that stretch as it plays, and the export leaves it out, so both sound the
// same shorter programme. The cut word sounds at 880 Hz between two kept words at 440 Hz and
// 660 Hz, after a clip of 300 Hz, so where each word lands, and that the cut one is gone, is known
// by construction.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { openFromHome, waitFor, writeProjectFile } from './desktop.mjs';
import { checkPreviewSound, decodedSound, exportFromHome, toneLevel } from './export_fixtures.mjs';
import { startSoundPreview } from './preview_fixtures.mjs';

let desktop;
let page;
let exportsDir;

const LEVEL = 0.5;
// The words of the second source: the middle one is cut.
const WORDS = [
  { text: 'one', start: 0.2, end: 0.5, hz: 440 },
  { text: 'two', start: 0.8, end: 1.1, hz: 880 },
  { text: 'three', start: 1.4, end: 1.7, hz: 660 },
];
// The clips last 4 s. The kept words keep 0.6 s of silence after them and 0.1 s before them, but
// none of the cut word: 0.8 .. 1.3 s of the second clip is skipped, and the programme lasts 3.5 s.
const CLIPS = 4;
const LENGTH = 3.5;
const HEARD = [
  { hz: 440, from: 2.2, to: 2.5 },
  { hz: 660, from: 2.9, to: 3.2 },
];

function writeProjects({ projectsDir, mediaDir }) {
  const info = { duration: 2, hasAudio: true, hasVideo: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264', audioCodec: 'aac' };
  const video = (file, colour, sound) =>
    execFileSync('ffmpeg', [
      '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `color=c=${colour}:s=320x180:r=30:d=2`,
      '-f', 'lavfi', '-i', `aevalsrc='${sound}':s=48000:d=2`, '-shortest',
      '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-b:a', '256k', file,
    ]);
  const red = path.join(mediaDir, 'red.mp4');
  video(red, 'red', `${LEVEL}*sin(2*PI*300*t)`);
  const words = path.join(mediaDir, 'words.mp4');
  video(words, 'blue', WORDS.map((w) => `between(t,${w.start},${w.end})*${LEVEL}*sin(2*PI*${w.hz}*t)`).join('+'));
  const sources = [
    { id: 'red', sourcePath: red, proxyPath: red, info },
    { id: 'words', sourcePath: words, proxyPath: words, info },
  ];
  const clip = (id, sourceId, more = {}) => ({ id, sourceId, in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [], ...more });
  const body = (clips, more = {}) => ({ kind: 'video', sources, clips, output: { width: 320, height: 180, frameRate: 30 }, ...more });
  const projectWords = WORDS.map((w, i) => ({ id: `w${i}`, text: w.text, sourceId: 'words', sourceStart: w.start, sourceEnd: w.end, originClipId: 'c2' }));
  writeProjectFile(projectsDir, {
    id: 'cut-id',
    name: 'Cut id',
    transcript: body([clip('c1', 'red'), clip('c2', 'words')], { projectTranscript: { words: projectWords }, cutIds: ['w1@@c2'] }),
  });
  const ownWords = WORDS.map((w, i) => ({ i, text: w.text, start: w.start, end: w.end }));
  writeProjectFile(projectsDir, {
    id: 'own-mask',
    name: 'Own mask',
    updatedAt: 1_700_000_200_000,
    transcript: body([clip('c1', 'red'), clip('c2', 'words', { transcript: { sourceId: 'words', duration: 2, words: ownWords, segments: [] }, mask: '1,1,1' })]),
  });
}

before(async () => {
  ({ desktop, page, exportsDir } = await startSoundPreview(writeProjects));
});

after(async () => {
  await desktop?.stop();
});

/** The sound holds each kept word where the cut puts it, and nowhere the cut word's tone. */
function assertHeard(samples, what) {
  for (const { hz, from, to } of HEARD) {
    const level = toneLevel(samples, from + 0.05, to - 0.05, hz);
    assert.ok(level > LEVEL * 0.5, `${what}: the ${hz} Hz word at ${from} s is at ${level.toFixed(3)}`);
  }
  for (let t = 0; t + 0.2 <= Math.min(LENGTH, samples.length / 48000); t += 0.1) {
    const level = toneLevel(samples, t, t + 0.2, 880);
    assert.ok(level < 0.05, `${what}: the cut word's 880 Hz sounds at ${level.toFixed(3)} from ${t.toFixed(1)} s`);
  }
}

for (const name of ['Cut id', 'Own mask']) {
  test(`a cut word that its clip still covers (${name}) is marked on the timeline, skipped by the preview and left out of the export`, async () => {
    await openFromHome(page, name);
    const shown = await waitFor('the seek bar, the timeline and the cut mark', () =>
      page.evaluate(`(() => {
        const seek = document.querySelector('.lq-transport-seek');
        const caret = document.querySelector('.timelinePlayheadCaret');
        const marks = [...document.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id="c2"] .timelineCut')].map((m) => m.title);
        return seek && caret && marks.length > 0 && { seek: Number(seek.max), timeline: Number(caret.getAttribute('aria-valuemax')), marks };
      })()`),
    );
    // The word "two" from 2.8 s of the clips' time, and the pause after it up to the next kept
    // word's lead-in at 3.3 s: the stretch the preview and the export skip.
    assert.deepEqual(shown, { seek: CLIPS, timeline: CLIPS, marks: ['2.80–3.30s cut'] });

    await checkPreviewSound(desktop, page, ([left]) => assertHeard(left, 'the preview'));

    const file = await exportFromHome(page, exportsDir, name);
    const [picture, sound] = ['v:0', 'a:0'].map((stream) =>
      Number(execFileSync('ffprobe', ['-v', 'error', '-select_streams', stream, '-show_entries', 'stream=duration', '-of', 'csv=p=0', file], { encoding: 'utf8' })),
    );
    assert.ok(Math.abs(picture - LENGTH) < 0.05 && Math.abs(sound - LENGTH) < 0.05, `the export's picture lasts ${picture} s, its sound ${sound} s, of ${LENGTH} s`);
    assertHeard(decodedSound(file)[0], 'the export');
  });
}
