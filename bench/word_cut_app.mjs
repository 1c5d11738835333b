// One word cut in a long interview in the real application under Xvfb: a project of 40,000 words in
// 8,000 clips (an edit cut many times already) opens on its transcript, a word is selected by a
// drag across it and Delete cuts it; the time from the key to the next frame after the panel shows
// the cut is printed beside one 60 Hz frame, with the longest task of the page while it settles;
// then the frames of a scroll down through the transcript, beside the same frame.
// Usage: node bench/word_cut_app.mjs [words, default 40000] [cuts, default 5]

import { execFileSync } from 'node:child_process';
import path from 'node:path';

import { judge, median, roundsOf } from './rounds.mjs';
import { centreOf, dragAcross, press, pressKey, projectFolders, sleep, startDesktop, transcriptWordBox, waitFor, writeProjectFile } from '../tests/e2e/desktop.mjs';

const WORDS_PER_CLIP = 5;
const clipCount = Math.max(2, Math.round(Number(process.argv[2] ?? 40_000) / WORDS_PER_CLIP));
const cuts = roundsOf(process.argv[3] ?? 5);
const FRAME_MS = 1000 / 60;

const desktop = await startDesktop();
try {
  const { projectsDir, mediaDir } = projectFolders(desktop);
  const seconds = clipCount * 4 + 10;
  const video = path.join(mediaDir, 'interview.mp4');
  execFileSync('ffmpeg', [
    '-v', 'error', '-f', 'lavfi', '-i', `color=c=gray:s=64x36:r=1:d=${seconds}`, '-f', 'lavfi', '-i', 'anullsrc=r=8000:cl=mono',
    '-t', String(seconds), '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '10', '-c:a', 'aac', '-b:a', '8k', '-shortest', video,
  ]);
  // Each clip keeps 3.2 s of every 4 s of the recording, with five words in it, the last ending a sentence.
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
      sources: [{ id: 's1', sourcePath: video, info: { duration: seconds, hasAudio: true, hasVideo: true, frameRate: 1, width: 64, height: 36 } }],
      clips,
      projectTranscript: { words, coverage: [{ sourceId: 's1', sourceStart: 0, sourceEnd: seconds }] },
      cutIds: [],
      output: {},
    },
  });
  const app = await desktop.launch();
  const page = await desktop.connect(app.port);
  const opening = Date.now();
  await press(page, 'the project card', 'button.lq-project-name', 'Open Long interview');
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 300_000);
  const shown = await page.evaluate(
    `document.querySelector('button[title="Transcript panel"]').getAttribute('aria-pressed') === 'true' && !document.querySelector('#left-panel').hidden`,
  );
  if (!shown) await press(page, 'the Transcript view', '.lq-activity-left .lq-activity-button', 'Transcript');
  await waitFor('every word drawn', () => page.evaluate(`document.querySelectorAll('.docEditor .docWord').length === ${words.length}`), 300_000, 250);
  const openMs = Date.now() - opening;
  await page.evaluate(`(() => {
    window.__longest = 0;
    new PerformanceObserver((list) => { for (const e of list.getEntries()) window.__longest = Math.max(window.__longest, e.duration); }).observe({ type: 'longtask' });
    return true;
  })()`);
  await sleep(2000);
  const results = [];
  for (let round = 0; round < cuts; round += 1) {
    // A word in the second clip of each round's paragraph, near the top of the view.
    const box = await waitFor('a word to cut', () => transcriptWordBox(page, 7 + round * WORDS_PER_CLIP));
    await dragAcross(page, { x: box.left + 2, y: box.y }, { x: box.right - 2, y: box.y });
    await waitFor('the word selected', () => page.evaluate(`document.querySelectorAll('.docEditor .docSelection .docWord').length === 1`));
    await sleep(1500);
    await page.evaluate(`(() => {
      const shown = () => document.querySelectorAll('.docEditor .docRemoved, .docEditor .docWord.cut').length;
      const before = shown();
      window.__longest = 0;
      window.__cut = {};
      window.addEventListener('keydown', () => { window.__cut.at = performance.now(); }, { capture: true, once: true });
      const watch = () => {
        if (shown() > before) requestAnimationFrame(() => { window.__cut.ms = performance.now() - window.__cut.at; });
        else requestAnimationFrame(watch);
      };
      requestAnimationFrame(watch);
      return true;
    })()`);
    await pressKey(page, 'Delete', 'Delete', 46);
    await waitFor('the cut shown', () => page.evaluate(`window.__cut.ms !== undefined`), 120_000);
    // The pointer rests on the word just cut, whose Restore offer then stands over the next round's
    // line: it moves off the words and the offer goes before the next drag.
    await page.client.Input.dispatchMouseEvent({ type: 'mouseMoved', ...(await centreOf(page, '#left-panel .panelHeader__title')), button: 'none', buttons: 0 });
    await waitFor('the Restore offer gone', () => page.evaluate(`document.querySelector('.docEditor [aria-label="Restore removed words"]') === null`));
    await sleep(3000);
    results.push(await page.evaluate(`({ ms: window.__cut.ms, longest: window.__longest })`));
  }
  // The transcript scrolled 120 px a frame for 60 frames, as a spun wheel moves it.
  const scrollFrames = await page.evaluate(`(async () => {
    const scroller = document.querySelector('.docEditor');
    const next = () => new Promise((done) => requestAnimationFrame(done));
    const intervals = [];
    let last = await next();
    for (let i = 0; i < 60; i += 1) {
      scroller.scrollTop += 120;
      const now = await next();
      intervals.push(now - last);
      last = now;
    }
    return intervals;
  })()`);
  const cutMs = median(results.map((r) => r.ms));
  const longest = median(results.map((r) => r.longest));
  console.log(`word cut in the application: ${words.length.toLocaleString('en')} words in ${clipCount.toLocaleString('en')} clips, opened with every word drawn in ${openMs} ms`);
  console.log(`cut shown after ${cutMs.toFixed(1)} ms (median of ${cuts}; goal one 60 Hz frame, ${FRAME_MS.toFixed(1)} ms, ratio ${(cutMs / FRAME_MS).toFixed(1)}); longest task while it settles ${longest.toFixed(0)} ms`);
  console.log(`scrolling the transcript: a frame every ${median(scrollFrames).toFixed(1)} ms (median of ${scrollFrames.length}), the longest ${Math.max(...scrollFrames).toFixed(1)} ms; one 60 Hz frame ${FRAME_MS.toFixed(1)} ms`);
  judge(cutMs <= FRAME_MS, 'the cut shown within one 60 Hz frame');
} finally {
  await desktop.stop();
}
