// Cold start to the projects home's content: from starting the application in fresh folders (one
// project on disk) until the home shows that project's card, beside a bare Qt WebEngine page's first
// paint (bare_webengine_page), the two taking turns round by round. Both open the DevTools port on
// loopback; the times are the pages' own clocks (time origin plus the moment) against the start.
// Needs Xvfb, as the e2e suites.
// Usage: LQ_APP=<lumen_quill> LQ_BARE_PAGE=<bare_webengine_page> node bench/cold_start_content.mjs [rounds, default 7]

import { createRequire } from 'node:module';
import path from 'node:path';

import { projectFolders, startDesktop, waitFor, writeProjectFile } from '../tests/e2e/desktop.mjs';
import { alternate, judge, median, roundsOf } from './rounds.mjs';

// The page packages are web/'s, as for the e2e harness.
const require = createRequire(path.join(process.env.LQ_WEB_DIR ?? path.resolve(import.meta.dirname, '../web'), 'package.json'));
const CDP = require('chrome-remote-interface');

const rounds = roundsOf(process.argv[2] ?? 7);
const barePage = process.env.LQ_BARE_PAGE;
if (!barePage) throw new Error('LQ_BARE_PAGE names the bare_webengine_page program');

const CARD = '.lq-project-card';
const HOME_MARK = 'lq-home-content';

// Reads `expression` in the first page target of `port` until it gives a value.
async function readPage(port, expression) {
  const target = await waitFor('a DevTools page target', async () => {
    const targets = await CDP.List({ host: '127.0.0.1', port }).catch(() => []);
    return targets.find((t) => t.type === 'page');
  });
  const client = await CDP({ host: '127.0.0.1', port, target });
  try {
    return await waitFor(
      'the page',
      async () => {
        const { result } = await client.Runtime.evaluate({ expression, awaitPromise: true, returnByValue: true });
        return result.value ?? undefined;
      },
      30_000,
      10,
    );
  } finally {
    await client.close();
  }
}

// Milliseconds from the start to the first paint and to the home's first card.
async function application() {
  const desktop = await startDesktop();
  try {
    writeProjectFile(projectFolders(desktop).projectsDir, {
      id: 'seed',
      name: 'Seed talk',
      transcript: { kind: 'video', sources: [], clips: [] },
    });
    const started = Date.now();
    const app = await desktop.launch();
    // The home marks the moment it first holds its projects (a user-timing mark, so it is timed even
    // when it comes before the page can be reached); the card must be there with it.
    const page = await desktop.connect(app.port);
    const seen = await waitFor('the home with its first card', () => page.evaluate(`(() => {
      const mark = performance.getEntriesByName(${JSON.stringify(HOME_MARK)})[0];
      const paint = performance.getEntriesByName('first-contentful-paint')[0]?.startTime;
      if (!mark || paint === undefined || !document.querySelector(${JSON.stringify(CARD)})) return undefined;
      return { origin: performance.timeOrigin, card: mark.startTime, paint };
    })()`), 30_000, 10);
    const origin = seen.origin - started;
    return { content: origin + seen.card, paint: origin + seen.paint, origin };
  } finally {
    await desktop.stop();
  }
}

async function bare() {
  const desktop = await startDesktop();
  try {
    const started = Date.now();
    const app = await desktop.launch({ program: barePage });
    const seen = await readPage(
      app.port,
      `(() => {
        const paint = performance.getEntriesByName('first-contentful-paint')[0]?.startTime;
        return paint === undefined ? null : performance.timeOrigin + paint;
      })()`,
    );
    return seen - started;
  } finally {
    await desktop.stop();
  }
}

const times = await alternate(rounds, { application, bare });
const baseline = median(times.bare);
const content = median(times.application.map((t) => t.content));
const paint = median(times.application.map((t) => t.paint));
console.log(`medians of ${rounds} alternating rounds (ratio to the bare page's first paint)`);
console.log(`${'bare page first paint (baseline)'.padEnd(40)} ${baseline.toFixed(1).padStart(9)} ms`);
console.log(`${'first paint'.padEnd(40)} ${paint.toFixed(1).padStart(9)} ms  ${(paint / baseline).toFixed(2)}x`);
console.log(`${"the home's first project card".padEnd(40)} ${content.toFixed(1).padStart(9)} ms  ${(content / baseline).toFixed(2)}x`);
// Where the card's time goes: the core up to the page's start (its time origin), then the page up
// to its first paint and on to the card. Medians of each step, so they need not add up.
const step = (pick) => median(times.application.map(pick)).toFixed(1).padStart(9);
console.log(`  ${'start to the page (its time origin)'.padEnd(38)} ${step((t) => t.origin)} ms`);
console.log(`  ${'page start to its first paint'.padEnd(38)} ${step((t) => t.paint - t.origin)} ms`);
console.log(`  ${'first paint to the first card'.padEnd(38)} ${step((t) => t.content - t.paint)} ms`);
judge(paint / baseline <= 1.15, "the first paint within 1.15x of the bare page's");
judge(content / baseline <= 1.3, "the home's content within 1.3x of the bare page's first paint");
