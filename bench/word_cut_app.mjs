// One word cut in a long interview in the real application under Xvfb: a project of 40,000 words in
// 8,000 clips (an edit cut many times already) opens on its transcript, a word is selected by a
// drag across it and Delete cuts it; the time from the key to the next frame after the panel shows
// the cut is printed beside one 60 Hz frame, with the longest task of the page while it settles;
// then the frames of a scroll down through the transcript, beside the same frame.
// Usage: node bench/word_cut_app.mjs [words, default 40000] [cuts, default 5]

import { judge, median, roundsOf } from './rounds.mjs';
import { WORDS_PER_CLIP, clipsFor, openLongInterview, writeLongInterview } from './long_interview.mjs';
import { centreOf, dragAcross, pressKey, sleep, startDesktop, transcriptWordBox, waitFor } from '../tests/e2e/desktop.mjs';

const clipCount = clipsFor(process.argv[2] ?? 40_000);
const cuts = roundsOf(process.argv[3] ?? 5);
const FRAME_MS = 1000 / 60;

const desktop = await startDesktop();
try {
  const wordCount = writeLongInterview(desktop, clipCount);
  const app = await desktop.launch();
  const page = await desktop.connect(app.port);
  const opening = Date.now();
  await openLongInterview(page);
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
  console.log(`word cut in the application: ${wordCount.toLocaleString('en')} words in ${clipCount.toLocaleString('en')} clips, opened with the words in its view drawn in ${openMs} ms`);
  console.log(`cut shown after ${cutMs.toFixed(1)} ms (median of ${cuts}; goal one 60 Hz frame, ${FRAME_MS.toFixed(1)} ms, ratio ${(cutMs / FRAME_MS).toFixed(1)}); longest task while it settles ${longest.toFixed(0)} ms`);
  console.log(`scrolling the transcript: a frame every ${median(scrollFrames).toFixed(1)} ms (median of ${scrollFrames.length}), the longest ${Math.max(...scrollFrames).toFixed(1)} ms; one 60 Hz frame ${FRAME_MS.toFixed(1)} ms`);
  judge(cutMs <= FRAME_MS, 'the cut shown within one 60 Hz frame');
} finally {
  await desktop.stop();
}
