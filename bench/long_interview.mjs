// The long interview the application benchmarks open: one recording cut into clips of five words each
// (an edit cut many times already), written as the application stores it, opened on its transcript.

import { execFileSync } from 'node:child_process';
import path from 'node:path';

import { press, projectFolders, waitFor, writeProjectFile } from '../tests/e2e/desktop.mjs';

export const WORDS_PER_CLIP = 5;

/** The number of clips that hold about `words` words (at least two). */
export const clipsFor = (words) => Math.max(2, Math.round(Number(words) / WORDS_PER_CLIP));

/**
 * Writes the project "Long interview" of `clipCount` clips into the desktop's data folder; each clip
 * keeps 3.2 s of every 4 s of the recording, with five words in it, the last ending a sentence.
 * The picture has 10 frames a second, so that the pauses around a word lie on frames and cutting one
 * word takes out its time (a coarser grid rounds a one-word cut away). Returns the number of words.
 */
export function writeLongInterview(desktop, clipCount) {
  const { projectsDir, mediaDir } = projectFolders(desktop);
  const seconds = clipCount * 4 + 10;
  const video = path.join(mediaDir, 'interview.mp4');
  execFileSync('ffmpeg', [
    '-v', 'error', '-f', 'lavfi', '-i', `color=c=gray:s=64x36:r=10:d=${seconds}`, '-f', 'lavfi', '-i', 'anullsrc=r=8000:cl=mono',
    '-t', String(seconds), '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '100', '-c:a', 'aac', '-b:a', '8k', '-shortest', video,
  ]);
  const clips = [];
  const words = [];
  for (let c = 0; c < clipCount; c += 1) {
    const from = c * 4;
    const id = `c${c + 1}`;
    clips.push({ id, sourceId: 's1', in: from, out: from + 3.2, transcript: null, mask: null, trimmedGaps: [] });
    for (let w = 0; w < WORDS_PER_CLIP; w += 1) {
      const start = from + 0.1 + w * 0.6;
      words.push({ id: `${id}:${w}`, text: w === WORDS_PER_CLIP - 1 ? `word${w}.` : `word${w}`, sourceId: 's1', sourceStart: start, sourceEnd: start + 0.3, originClipId: id });
    }
  }
  writeProjectFile(projectsDir, {
    id: 'interview',
    name: 'Long interview',
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: video, info: { duration: seconds, hasAudio: true, hasVideo: true, frameRate: 10, width: 64, height: 36 } }],
      clips,
      projectTranscript: { words, coverage: [{ sourceId: 's1', sourceStart: 0, sourceEnd: seconds }] },
      cutIds: [],
      output: {},
    },
  });
  return words.length;
}

/**
 * A page expression: the Transcript view shows and every word in its view is drawn (the view is
 * filled to its bottom edge, or the transcript ends above it). A long transcript draws only the
 * paragraphs near its view.
 */
export const TRANSCRIPT_DRAWN = `(() => {
  const s = document.querySelector('section.lq-left-view[data-view="transcript"]');
  const view = s && !s.hidden ? s.querySelector('.docEditor') : null;
  if (!view) return false;
  const frame = view.getBoundingClientRect();
  if (frame.height === 0) return false;
  const words = view.querySelectorAll('.docWord');
  const last = words[words.length - 1];
  return last !== undefined && (last.getBoundingClientRect().bottom >= frame.bottom || view.scrollHeight <= view.clientHeight);
})()`;

/** Opens the long interview from the home screen on its Transcript view; resolves once the words in its view are drawn. */
export async function openLongInterview(page) {
  await press(page, 'the project card', 'button.lq-project-name', 'Open Long interview');
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 300_000);
  const shown = await page.evaluate(
    `document.querySelector('button[title="Transcript panel"]').getAttribute('aria-pressed') === 'true' && !document.querySelector('#left-panel').hidden`,
  );
  if (!shown) await press(page, 'the Transcript view', '.lq-activity-left .lq-activity-button', 'Transcript');
  await waitFor('the words in view drawn', () => page.evaluate(TRANSCRIPT_DRAWN), 300_000, 250);
}
