// Talk projects whose words are spoken at known times, and readings of the transcript panel, shared
// by the transcript suites.

import path from 'node:path';

import { makeTestVideo, writeProjectFile } from './desktop.mjs';

/** Word i is spoken from 0.5 + i s for 0.4 s. */
export const WORD_AT = (i) => 0.5 + i;
export const WORD_LENGTH = 0.4;

/** A project of one video of `seconds` in one clip, whose words (ids `prefix` + i) are spoken at WORD_AT(i). */
export function writeTalkProject({ projectsDir, mediaDir }, id, name, updatedAt, seconds, texts, prefix) {
  const videoPath = path.join(mediaDir, `${id}.mp4`);
  makeTestVideo(videoPath, seconds);
  const words = texts.map((text, i) => ({
    id: `${prefix}${i}`,
    text,
    sourceId: 's1',
    sourceStart: WORD_AT(i),
    sourceEnd: WORD_AT(i) + WORD_LENGTH,
    originClipId: 'c1',
  }));
  writeProjectFile(projectsDir, {
    id,
    name,
    updatedAt,
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: videoPath, info: { duration: seconds, hasAudio: true, hasVideo: true, frameRate: 25, width: 320, height: 180 } }],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: seconds, transcript: null, mask: null, trimmedGaps: [] }],
      projectTranscript: { words },
      cutIds: [],
      output: {},
    },
  });
}

export const storylineLength = (doc) => doc.clips.reduce((sum, clip) => sum + (clip.out - clip.in), 0);

/** The panel's words (and which are cut), removed runs, selection, search marks and focus. */
export const panelState = (page) =>
  page.evaluate(`(() => {
    const editor = document.querySelector('.docEditor');
    return {
      words: [...document.querySelectorAll('.docEditor .docWord')].map((w) => ({ text: w.textContent, cut: w.classList.contains('cut') })),
      removed: [...document.querySelectorAll('.docEditor .docRemoved')].map((r) => r.textContent),
      selected: [...document.querySelectorAll('.docEditor .docSelection .docWord')].map((w) => w.textContent),
      count: document.querySelector('.transcriptSearch__count')?.textContent ?? null,
      marked: [...document.querySelectorAll('.docEditor [data-search-match]')].map((w) => w.textContent),
      native: editor?.hasAttribute('data-search-native') ?? false,
      focused: document.activeElement?.tagName ?? null,
    };
  })()`);

/** A left click at a point of the page. */
export async function clickAt(page, x, y, modifiers = 0) {
  for (const type of ['mousePressed', 'mouseReleased']) {
    await page.client.Input.dispatchMouseEvent({ type, x, y, modifiers, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
  }
}
