// Builds the transcript editor's benchmark page as the pages are built (production React, the
// engine target), runs it in Chromium and prints each figure beside its plain-spans baseline.
// LQ_BENCH_SMOKE=1 runs one round only.
//   node bench/transcriptPanel.bench.mjs [rounds]

import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import { launchChromium, serveStatic, webDir } from '../tests/browser/support.mjs';

const rounds = process.env.LQ_BENCH_SMOKE ? 1 : Number(process.argv[2] ?? 10);
const outDir = await mkdtemp(join(tmpdir(), 'lq-bench-transcript-'));
await build({
  root: webDir,
  logLevel: 'warn',
  build: { outDir, emptyOutDir: true, rollupOptions: { input: { bench: join(webDir, 'bench/transcriptPanel.html') } } },
});
const server = await serveStatic(outDir);
const browser = await launchChromium();
try {
  const page = await browser.context.newPage();
  await page.goto(`${server.url}/bench/transcriptPanel.html?rounds=${rounds}`);
  const handle = await page.waitForFunction(() => window.__benchResult, null, { timeout: 300_000 });
  const result = await handle.jsonValue();
  if (result.error) throw new Error(result.error);
  const line = (what, ms, baseline, goal) =>
    console.log(`${what}: ${ms.toFixed(2)} ms (plain spans ${baseline.toFixed(2)} ms, ratio ${(ms / baseline).toFixed(2)}; goal ${goal} ms)`);
  console.log(`transcript editor, 10,000 words, median of ${rounds} round(s)`);
  line('first drawing', result.first, result.plainFirst, 100);
  line('redraw after one word is marked cut', result.marked, result.plainMarked, 16.7);
  line('redraw after one word is cut into a removed run', result.anchored, result.plainRemoved, 16.7);
} finally {
  await browser.close();
  await server.close();
  await rm(outDir, { recursive: true, force: true });
}
