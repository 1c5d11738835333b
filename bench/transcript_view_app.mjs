// The Transcript view of a long interview in the real application under Xvfb (40,000 words in 8,000
// clips), in two rows, each beside its baseline measured in the same run, rounds alternating:
// - switching: from the press on the Transcript view's button (the Text view showing) to the first
//   frame after the transcript's words are laid out in the panel; the baseline is the press on the
//   Text view's button (the Transcript view showing) to the first frame after the Text view is laid
//   out. The longest task of each switch is printed with it.
// - opening: from the press on the project's card on the home screen to the first frame after every
//   word in the transcript's view is drawn; the baseline is, in the same page engine, parsing the
//   project's file (JSON.parse of its text) and laying out all its words as plain text in a box the
//   size of the transcript's view, to the first frame after.
// - find: from the press on the panel's Search button to the first frame after the find bar holds the
//   focus with the words in view drawn, and from typing a word said in every clip to the first frame
//   after its count is shown, and from the press on the previous result button at the first match to
//   the first frame after the last match (at the transcript's end, not drawn until then) is marked in
//   the view; the baseline is the switch to the Text view above.
// Goals: a switch within 100 ms, an opening within 1 s, find opened and a query answered within 100 ms.
// Usage: node bench/transcript_view_app.mjs [words, default 40000] [rounds, default 5]

import { readFileSync } from 'node:fs';
import path from 'node:path';

import { alternate, judge, median, roundsOf } from './rounds.mjs';
import { TRANSCRIPT_DRAWN, clipsFor, openLongInterview, writeLongInterview } from './long_interview.mjs';
import { press, projectFolders, sleep, startDesktop, waitFor } from '../tests/e2e/desktop.mjs';

const clipCount = clipsFor(process.argv[2] ?? 40_000);
const rounds = roundsOf(process.argv[3] ?? 5);
const SWITCH_GOAL_MS = 100;
const OPEN_GOAL_MS = 1000;
const FIND_GOAL_MS = 100;
const SEARCH_BUTTON = 'Search transcript (Ctrl/Cmd+F in this panel)';
// Every clip says it once: as many matches as clips.
const QUERY = 'word3';

// A page expression: the Text view is laid out.
const TEXT_SHOWN = `(() => { const s = document.querySelector('section.lq-left-view[data-view="text"]'); return s !== null && !s.hidden && s.getClientRects().length > 0; })()`;

// A page expression: the find bar holds the focus and the words in the transcript's view are drawn.
const FIND_SHOWN = `(document.activeElement?.closest('#transcript-search') != null && ${TRANSCRIPT_DRAWN})`;

/**
 * Watches, in the page, for the next `event` (a press, by default) and then for `shown` to hold;
 * resolves with the time from the event to the first frame after, and the page's longest task in between.
 */
async function timePress(page, shown, pressIt, event = 'pointerdown') {
  await page.evaluate(`(() => {
    const watch = { longest: 0 };
    window.__timed = watch;
    watch.observer = new PerformanceObserver((list) => { for (const e of list.getEntries()) watch.longest = Math.max(watch.longest, e.duration); });
    watch.observer.observe({ type: 'longtask' });
    window.addEventListener('${event}', () => {
      watch.at = performance.now();
      const poll = () => {
        if (${shown}) requestAnimationFrame(() => { watch.ms = performance.now() - watch.at; watch.observer.disconnect(); });
        else requestAnimationFrame(poll);
      };
      requestAnimationFrame(poll);
    }, { capture: true, once: true });
    return true;
  })()`);
  await pressIt();
  await waitFor('the view drawn', () => page.evaluate(`window.__timed.ms !== undefined`), 300_000, 50);
  // Long tasks are reported after they end: a short wait lets the last one in.
  await sleep(300);
  return page.evaluate(`({ ms: window.__timed.ms, longest: window.__timed.longest })`);
}

const showView = (page, name, shown) =>
  timePress(page, shown, () => press(page, `the ${name} view`, '.lq-activity-left .lq-activity-button', name));

/** The file's words laid out as plain text in a box the transcript view's size, timed in the page. */
const parseAndLayOut = (page, size) =>
  page.evaluate(`(async () => {
    const at = performance.now();
    const project = JSON.parse(window.__projectText);
    const box = document.createElement('div');
    box.style.cssText = 'position:fixed;left:0;top:0;overflow:auto;visibility:visible;z-index:-1;width:${size.width}px;height:${size.height}px';
    box.className = 'docEditor';
    const words = project.transcript.projectTranscript.words;
    let paragraph = null;
    for (let i = 0; i < words.length; i += 1) {
      if (paragraph === null) paragraph = box.appendChild(document.createElement('p'));
      const span = paragraph.appendChild(document.createElement('span'));
      span.textContent = words[i].text;
      paragraph.append(' ');
      if (words[i].text.endsWith('.')) paragraph = null;
    }
    document.body.appendChild(box);
    void box.scrollHeight;
    await new Promise((done) => requestAnimationFrame(() => done()));
    const ms = performance.now() - at;
    box.remove();
    return { ms, words: box.querySelectorAll('span').length };
  })()`);

const desktop = await startDesktop();
try {
  const wordCount = writeLongInterview(desktop, clipCount);
  const projectText = readFileSync(path.join(projectFolders(desktop).projectsDir, 'interview.json'), 'utf8');
  const app = await desktop.launch();
  const page = await desktop.connect(app.port);
  await openLongInterview(page);
  await sleep(2000);
  // The Text view mounts on its first showing; the rounds time switches between views both mounted.
  await showView(page, 'Text', TEXT_SHOWN);
  await showView(page, 'Transcript', TRANSCRIPT_DRAWN);

  const switches = await alternate(rounds, {
    text: () => showView(page, 'Text', TEXT_SHOWN),
    transcript: () => showView(page, 'Transcript', TRANSCRIPT_DRAWN),
  });

  // Each find round opens the bar, types the query and closes the bar again (which clears the query).
  const pressSearch = () => press(page, 'the Search button', '.transcriptToolbar button', SEARCH_BUTTON);
  const finds = await alternate(rounds, {
    text: async () => {
      const shown = await showView(page, 'Text', TEXT_SHOWN);
      await showView(page, 'Transcript', TRANSCRIPT_DRAWN);
      return shown;
    },
    find: async () => {
      const opened = await timePress(page, FIND_SHOWN, pressSearch);
      const counted = `(document.querySelector('.transcriptSearch__count')?.textContent === '1 / ${clipCount}')`;
      const answered = await timePress(page, counted, () => page.client.Input.insertText({ text: QUERY }), 'input');
      const last = `(() => {
        const mark = document.querySelector('.docEditor [data-search-current]');
        const view = document.querySelector('.docEditor').getBoundingClientRect();
        const box = mark?.getBoundingClientRect();
        return document.querySelector('.transcriptSearch__count')?.textContent === '${clipCount} / ${clipCount}' && box !== undefined && box.top >= view.top && box.bottom <= view.bottom;
      })()`;
      const stepped = await timePress(page, last, () => press(page, 'the previous result button', '#transcript-search button', 'Previous search result'));
      await pressSearch();
      // The next round starts at the top again, where the other rounds run.
      await page.evaluate(`document.querySelector('.docEditor').scrollTop = 0`);
      await waitFor('the find bar closed', () => page.evaluate(`document.querySelector('#transcript-search') === null && ${TRANSCRIPT_DRAWN}`), 300_000, 50);
      await sleep(500);
      return { opened, answered, stepped };
    },
  });

  const size = await page.evaluate(`(() => { const r = document.querySelector('.docEditor').getBoundingClientRect(); return { width: r.width, height: r.height }; })()`);
  await page.evaluate(`(() => { window.__projectText = ${JSON.stringify(projectText)}; return true; })()`);
  const opens = await alternate(rounds, {
    app: async () => {
      await press(page, 'the Home button', '.lq-activity-left .lq-activity-button', 'Exit project and show all projects');
      await waitFor('the project card', () => page.evaluate(`document.querySelector('button.lq-project-name') !== null`), 60_000);
      await sleep(1000);
      const opened = await timePress(page, TRANSCRIPT_DRAWN, () => press(page, 'the project card', 'button.lq-project-name', 'Open Long interview'));
      await sleep(2000);
      return opened;
    },
    file: () => parseAndLayOut(page, size),
  });
  const laidOut = opens.file[0].words;
  if (laidOut !== wordCount) throw new Error(`the baseline laid out ${laidOut} of ${wordCount} words`);

  const row = (what, ours, baseline, goal) => {
    const ms = median(ours.map((r) => r.ms));
    const base = median(baseline.map((r) => r.ms));
    console.log(`${what}: ${ms.toFixed(1)} ms (median of ${rounds}), baseline ${base.toFixed(1)} ms, ratio ${(ms / base).toFixed(2)}; goal ${goal} ms`);
    return ms;
  };
  console.log(`the Transcript view of ${wordCount.toLocaleString('en')} words in ${clipCount.toLocaleString('en')} clips`);
  const switchMs = row('switching Text view -> Transcript view (baseline: Transcript view -> Text view)', switches.transcript, switches.text, SWITCH_GOAL_MS);
  console.log(`  longest task: ${median(switches.transcript.map((r) => r.longest)).toFixed(0)} ms, baseline ${median(switches.text.map((r) => r.longest)).toFixed(0)} ms`);
  const openMs = row('opening from the home card to the view drawn (baseline: parse the file and lay out its words)', opens.app, opens.file, OPEN_GOAL_MS);
  console.log(`  longest task: ${median(opens.app.map((r) => r.longest)).toFixed(0)} ms`);
  const findOpenMs = row('opening find (baseline: Transcript view -> Text view)', finds.find.map((r) => r.opened), finds.text, FIND_GOAL_MS);
  console.log(`  longest task: ${median(finds.find.map((r) => r.opened.longest)).toFixed(0)} ms`);
  const queryMs = row(`typing "${QUERY}" to its ${clipCount.toLocaleString('en')} matches counted (same baseline)`, finds.find.map((r) => r.answered), finds.text, FIND_GOAL_MS);
  console.log(`  longest task: ${median(finds.find.map((r) => r.answered.longest)).toFixed(0)} ms`);
  const stepMs = row('previous result: from the first match to the last, drawn and in view (same baseline)', finds.find.map((r) => r.stepped), finds.text, FIND_GOAL_MS);
  console.log(`  longest task: ${median(finds.find.map((r) => r.stepped.longest)).toFixed(0)} ms`);
  judge(switchMs <= SWITCH_GOAL_MS, `the switch to the Transcript view within ${SWITCH_GOAL_MS} ms`);
  judge(openMs <= OPEN_GOAL_MS, `the opening within ${OPEN_GOAL_MS} ms`);
  judge(findOpenMs <= FIND_GOAL_MS, `find opened within ${FIND_GOAL_MS} ms`);
  judge(queryMs <= FIND_GOAL_MS, `a query answered within ${FIND_GOAL_MS} ms`);
  judge(stepMs <= FIND_GOAL_MS, `a step to a far match within ${FIND_GOAL_MS} ms`);
} finally {
  await desktop.stop();
}
