// Frame intervals of the timeline pane in Chromium while it scrolls horizontally and steps its zoom,
// for a storyline of 1,000 clips on 3 tracks with their filmstrips and waveforms, beside the same
// pane over a timeline of the same length that holds a single clip (the baseline) in the same run.
// Each series starts from the timeline at rest; the fit that leads from the scrolled view to the
// zoom steps is shown on a line of its own (its frame and the two after it). Every frame should
// stay within 16.7 ms.
//
//   node bench/timeline_frames.mjs [frames]

import { join } from 'node:path';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { launchChromium, serveStatic, webDir } from '../web/tests/browser/support.mjs';

const steps = Number(process.argv[2] ?? 240);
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
const browser = await launchChromium();

const stats = (intervals) => {
  const sorted = [...intervals].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { p50: at(0.5), p95: at(0.95), max: sorted.at(-1), over: intervals.filter((v) => v > 16.7 * 1.5).length };
};

async function run(clips) {
  const page = await browser.context.newPage();
  await page.goto(`${server.url}/tests/bench/timeline/index.html?clips=${clips}`);
  await page.waitForFunction(() => window.benchReady === true);
  const scroll = await page.evaluate((n) => window.benchScroll(n), steps);
  // Counted once the scroll has rested: while it runs, the cards beside the view are painted.
  await page.waitForTimeout(400);
  const mounted = await page.evaluate(() => window.mountedCards());
  const { fit, zoom } = await page.evaluate((n) => window.benchZoom(n), steps);
  await page.close();
  return { scroll: stats(scroll), fit: stats(fit), zoom: stats(zoom), mounted };
}

const line = (name, s) =>
  `${name.padEnd(28)} p50 ${s.p50.toFixed(1).padStart(5)} ms  p95 ${s.p95.toFixed(1).padStart(5)} ms  max ${s.max.toFixed(1).padStart(6)} ms  long frames ${s.over}`;

try {
  const empty = await run(0);
  const full = await run(CLIPS);
  console.log(`timeline frames over ${steps} steps (Chromium, 1400 px pane)`);
  console.log(line('scroll, one clip (baseline)', empty.scroll));
  console.log(line(`scroll, ${CLIPS} clips`, full.scroll), ` mounted cards ${full.mounted}`);
  console.log(line('fit, one clip (baseline)', empty.fit));
  console.log(line(`fit, ${CLIPS} clips`, full.fit));
  console.log(line('zoom step, one clip (baseline)', empty.zoom));
  console.log(line(`zoom step, ${CLIPS} clips`, full.zoom));
} finally {
  await browser.close();
  await server.close();
  await rm(outDir, { recursive: true, force: true });
}
