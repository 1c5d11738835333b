// Frame intervals of the timeline pane in the application's page engine (a bare Qt WebEngine page,
// bench/bare_webengine_page.cpp, composing its window as the application does) while it scrolls
// horizontally and steps its zoom,
// for a storyline of 1,000 clips on 3 tracks with their filmstrips and waveforms, beside the same
// pane over a timeline of the same length that holds a single clip (the baseline) in the same run.
// Each series starts from the timeline at rest; the fit that leads from the scrolled view to the
// zoom steps is shown on a line of its own (its frame and the two after it). Every frame should
// stay within 16.7 ms. The two timelines take turns round by round; each figure is the median of
// the rounds' figures.
//
//   LQ_BARE_PAGE=<bare_webengine_page> node bench/timeline_frames.mjs [frames] [rounds]

import { join } from 'node:path';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { serveStatic, webDir } from '../web/tests/browser/support.mjs';
import { sleep, startDesktop, waitFor } from '../tests/e2e/desktop.mjs';
import { alternate, judge, median, roundsOf } from './rounds.mjs';

const steps = Number(process.argv[2] ?? 240);
const rounds = roundsOf(process.argv[3] ?? 5);
const barePage = process.env.LQ_BARE_PAGE;
if (!barePage) throw new Error('LQ_BARE_PAGE names the bare Qt WebEngine page program');
const CLIPS = 1000;

const outDir = await mkdtemp(join(tmpdir(), 'lq-bench-timeline-'));
const { build } = await import(join(webDir, 'node_modules/vite/dist/node/index.js'));
await build({
  root: webDir,
  configFile: join(webDir, 'vite.config.ts'),
  logLevel: 'warn',
  build: { outDir, emptyOutDir: true, rollupOptions: { input: { bench: join(webDir, 'tests/bench/timeline/index.html') } } },
  // The page has no desktop bridge to run ffmpeg: its pictures and sound come from a stand-in.
  resolve: { alias: [{ find: /^\.\/useTimelineMedia$/, replacement: join(webDir, 'tests/bench/timeline/media.ts') }] },
});
// The filmstrip tiles the page's media stand-in hands out, as the preview cache keeps them.
await mkdir(join(outDir, 'tiles'));
execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'testsrc2=size=160x90:rate=1', '-frames:v', '48', '-q:v', '5', join(outDir, 'tiles', '%d.jpg')]);
const server = await serveStatic(outDir);
const desktop = await startDesktop();
const pagePath = '/tests/bench/timeline/index.html';
let client;
let evaluate;

const stats = (intervals) => {
  const sorted = [...intervals].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { p50: at(0.5), p95: at(0.95), max: sorted.at(-1), over: intervals.filter((v) => v > 16.7 * 1.5).length };
};

async function run(clips) {
  await client.Page.navigate({ url: `${server.url}${pagePath}?clips=${clips}` });
  await waitFor(`the timeline of ${clips} clips`, () => evaluate(`new URLSearchParams(location.search).get('clips') === '${clips}' && window.benchReady === true`), 120_000);
  const scroll = await evaluate(`window.benchScroll(${steps})`);
  // Counted once the scroll has rested: while it runs, the cards beside the view are painted.
  await sleep(400);
  const mounted = await evaluate('window.mountedCards()');
  const { fit, zoom } = await evaluate(`window.benchZoom(${steps})`);
  return { scroll: stats(scroll), fit: stats(fit), zoom: stats(zoom), mounted };
}

// The median over the rounds of each figure of each series.
const medians = (runs) => {
  const of = (series) => Object.fromEntries(['p50', 'p95', 'max', 'over'].map((k) => [k, median(runs.map((r) => r[series][k]))]));
  return { scroll: of('scroll'), fit: of('fit'), zoom: of('zoom'), mounted: median(runs.map((r) => r.mounted)) };
};

const line = (name, s) =>
  `${name.padEnd(28)} p50 ${s.p50.toFixed(1).padStart(5)} ms  p95 ${s.p95.toFixed(1).padStart(5)} ms  max ${s.max.toFixed(1).padStart(6)} ms  long frames ${s.over}`;

try {
  const engine = await desktop.launch({ program: barePage, args: [`${server.url}${pagePath}?clips=0`] });
  ({ client, evaluate } = await desktop.connect(engine.port, pagePath, { bridge: false }));
  const runs = await alternate(rounds, { full: () => run(CLIPS), empty: () => run(0) });
  const empty = medians(runs.empty);
  const full = medians(runs.full);
  console.log(`timeline frames over ${steps} steps (the application's page engine, 1400 px pane, medians of ${rounds} alternating rounds)`);
  console.log(line('scroll, one clip (baseline)', empty.scroll));
  console.log(line(`scroll, ${CLIPS} clips`, full.scroll), ` mounted cards ${full.mounted}`);
  console.log(line('fit, one clip (baseline)', empty.fit));
  console.log(line(`fit, ${CLIPS} clips`, full.fit));
  console.log(line('zoom step, one clip (baseline)', empty.zoom));
  console.log(line(`zoom step, ${CLIPS} clips`, full.zoom));
  judge(['scroll', 'fit', 'zoom'].every((series) => full[series].over <= empty[series].over),
    'no more long frames (over 1.5 frames) with the full timeline than with one clip, in every series');
} finally {
  await desktop.stop();
  await server.close();
  await rm(outDir, { recursive: true, force: true });
}
