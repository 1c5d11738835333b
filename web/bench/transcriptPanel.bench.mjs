// Builds the transcript editor's benchmark page as the pages are built (production React, the
// engine target), runs it in the application's page engine (the bare Qt WebEngine page of
// bench/bare_webengine_page.cpp) and prints each figure beside its plain-spans baseline: the editor
// and the plain spans take turns round by round, each figure the median of the rounds.
// LQ_BENCH_SMOKE=1 runs one round only, and does not judge the goals.
//   LQ_BARE_PAGE=<bare_webengine_page> node bench/transcriptPanel.bench.mjs [rounds]

import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import { serveStatic, webDir } from '../tests/browser/support.mjs';
import { startDesktop, waitFor } from '../../tests/e2e/desktop.mjs';
import { judge, median, roundsOf, smoke } from '../../bench/rounds.mjs';

const rounds = smoke ? 1 : roundsOf(process.argv[2] ?? 10);
const barePage = process.env.LQ_BARE_PAGE;
if (!barePage) throw new Error('LQ_BARE_PAGE names the bare Qt WebEngine page program');
const outDir = await mkdtemp(join(tmpdir(), 'lq-bench-transcript-'));
await build({
  root: webDir,
  logLevel: 'warn',
  build: { outDir, emptyOutDir: true, rollupOptions: { input: { bench: join(webDir, 'bench/transcriptPanel.html') } } },
});
const server = await serveStatic(outDir);
const desktop = await startDesktop();
try {
  const pagePath = '/bench/transcriptPanel.html';
  const engine = await desktop.launch({ program: barePage, args: [`${server.url}${pagePath}?rounds=${rounds}`] });
  const { evaluate } = await desktop.connect(engine.port, pagePath, { bridge: false });
  const rawResult = await waitFor('the benchmark result', () => evaluate('window.__benchResult'), 300_000, 250);
  if (rawResult.error) throw new Error(rawResult.error);
  const result = Object.fromEntries(Object.entries(rawResult).map(([name, values]) => [name, median(values)]));
  const line = (what, ms, baseline, goal) => {
    console.log(`${what}: ${ms.toFixed(2)} ms (plain spans ${baseline.toFixed(2)} ms, ratio ${(ms / baseline).toFixed(2)}; goal ${goal} ms)`);
    return ms <= goal;
  };
  console.log(`transcript editor, 10,000 words, medians of ${rounds} alternating round(s), in the application's page engine`);
  const met = [
    line('first drawing', result.first, result.plainFirst, 100),
    line('redraw after one word is marked cut', result.marked, result.plainMarked, 16.7),
    line('redraw after one word is cut into a removed run', result.anchored, result.plainRemoved, 16.7),
  ];
  judge(met.every(Boolean), 'first drawing within 100 ms, each redraw within 16.7 ms');
} finally {
  await desktop.stop();
  await server.close();
  await rm(outDir, { recursive: true, force: true });
}
