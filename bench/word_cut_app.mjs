// One word cut in a long interview in the real application under Xvfb: a project of 40,000 words in
// 8,000 clips (an edit cut many times already) opens on its transcript, a word is selected by a
// drag across it and Delete cuts it. The cut's time runs from the Delete key event's timeStamp (when
// the page received the key) to performance.now() in an animation-frame callback of the first frame
// whose DOM shows the cut (one more removed word), asked for from the key's handler and again each
// frame until then: that frame is painted right after its callbacks, so a cut done within the key's
// own frame measures under one 60 Hz frame, and no frame of waiting is added after it. It is
// printed beside one 60 Hz frame, with the longest task of the page while it settles and the floor
// of the measure (a key that changes nothing, to its next frame's callback); then the frames of a
// scroll down through the transcript, beside the same frame.
// Usage: node bench/word_cut_app.mjs [words, default 40000] [cuts, default 5]

import { judge, median, roundsOf } from './rounds.mjs';
import { clipsFor, openLongInterview, writeLongInterview } from './long_interview.mjs';
import { centreOf, dragAcross, pressKey, sleep, startDesktop, waitFor } from '../tests/e2e/desktop.mjs';

const clipCount = clipsFor(process.argv[2] ?? 40_000);
const cuts = roundsOf(process.argv[3] ?? 5);
const FRAME_MS = 1000 / 60;

const desktop = await startDesktop();
try {
  const wordCount = writeLongInterview(desktop, clipCount);
  const app = await desktop.launch();
  const page = await desktop.connect(app.port);
  // The floor of the measure, on the home screen before the project opens (in the editor Shift is
  // a key of the transcript's selection): a key that changes nothing, from its timeStamp to the
  // next frame's callbacks.
  const idleKeys = [];
  for (let round = 0; round < cuts; round += 1) {
    await page.evaluate(`(() => {
      window.__idle = {};
      window.addEventListener('keydown', (event) => {
        requestAnimationFrame(() => { window.__idle.ms = performance.now() - event.timeStamp; });
      }, { capture: true, once: true });
      return true;
    })()`);
    await pressKey(page, 'Shift', 'ShiftLeft', 16);
    await waitFor('the frame after an idle key', () => page.evaluate(`window.__idle.ms !== undefined`));
    idleKeys.push(await page.evaluate(`window.__idle.ms`));
    await sleep(200);
  }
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
    // The middle word of every other paragraph (a clip's five words each) near the top of the view:
    // a word beside an earlier round's cut would be dragged across with that cut's removed run.
    const box = await waitFor('a word to cut', () => page.evaluate(`(() => {
      const word = document.querySelectorAll('.docEditor .docPara')[${1 + 2 * round}]?.querySelector('[data-word="2"]');
      // Past the first screen of paragraphs a later round's word is brought into view first.
      word?.scrollIntoView({ block: 'center' });
      const box = word?.getBoundingClientRect();
      return box && box.width > 0 ? { left: box.left, right: box.right, y: box.top + box.height / 2 } : null;
    })()`));
    await dragAcross(page, { x: box.left + 2, y: box.y }, { x: box.right - 2, y: box.y });
    await waitFor('the word selected', () => page.evaluate(`document.querySelectorAll('.docEditor .docSelection .docWord').length === 1`));
    await sleep(1500);
    await page.evaluate(`(() => {
      // Removed words, not runs: a word cut beside an earlier cut joins its run.
      const shown = () => document.querySelectorAll('.docEditor .docRemovedWord, .docEditor .docWord.cut').length;
      const before = shown();
      window.__longest = 0;
      window.__cut = {};
      // Measured in the frame's callbacks rather than by the rAF argument, the frame's planned
      // start, which lies before the callbacks of a frame that a long task delayed.
      const watch = () => {
        if (shown() > before) window.__cut.ms = performance.now() - window.__cut.at;
        else requestAnimationFrame(watch);
      };
      window.addEventListener('keydown', (event) => {
        window.__cut.at = event.timeStamp;
        window.__cut.handled = performance.now() - event.timeStamp;
        requestAnimationFrame(watch);
      }, { capture: true, once: true });
      return true;
    })()`);
    await pressKey(page, 'Delete', 'Delete', 46);
    await waitFor('the cut shown', () => page.evaluate(`window.__cut.ms !== undefined`), 120_000);
    // The pointer rests on the word just cut, whose Restore offer then stands over the next round's
    // line: it moves off the words and the offer goes before the next drag.
    await page.client.Input.dispatchMouseEvent({ type: 'mouseMoved', ...(await centreOf(page, '#left-panel .panelHeader__title')), button: 'none', buttons: 0 });
    await waitFor('the Restore offer gone', () => page.evaluate(`document.querySelector('.docEditor [aria-label="Restore removed words"]') === null`));
    await sleep(3000);
    results.push(await page.evaluate(`({ ms: window.__cut.ms, handled: window.__cut.handled, longest: window.__longest })`));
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
  // The page engine compiles the edit's code for speed only after it has run a few times, so the
  // first cuts of a session are the slowest: each cut is shown in order.
  console.log(`each cut in order: ${results.map((r) => r.ms.toFixed(0)).join(', ')} ms`);
  console.log(`the key reached the page's handler after ${median(results.map((r) => r.handled)).toFixed(1)} ms; a key that changes nothing met its next frame after ${median(idleKeys).toFixed(1)} ms (medians of ${cuts})`);
  console.log(`scrolling the transcript: a frame every ${median(scrollFrames).toFixed(1)} ms (median of ${scrollFrames.length}), the longest ${Math.max(...scrollFrames).toFixed(1)} ms; one 60 Hz frame ${FRAME_MS.toFixed(1)} ms`);
  judge(cutMs <= FRAME_MS, 'the cut shown within one 60 Hz frame');
} finally {
  await desktop.stop();
}
