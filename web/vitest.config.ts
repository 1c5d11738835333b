import { defineConfig, mergeConfig } from 'vitest/config';
import viteConfig from './vite.config';
import { REAL_RUN_LIMIT_MS } from './src/testing/programs';

export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      // Most tests never touch a page, and a page environment costs time to start in every file that
      // has one. A file that needs one says so in its first line, `// @vitest-environment jsdom`, so the
      // choice travels with the file wherever it moves; without it a document or window is not there
      // at all, and a test that reaches for one fails.
      environment: 'node',
      // Each file runs in a context of its own inside a worker that goes on to the next file, instead
      // of in a worker of its own: a page environment made that way costs a twentieth of one laid over
      // a fresh worker's globals, and the whole run a fifth less processor time. Every file still
      // starts from no module state. What the worker itself holds (its performance timeline, fetch's
      // dispatcher, a load still going) outlives a file: the set-up empties the timeline, and a test
      // puts back or waits for the rest. The contexts' modules are never freed, so a worker grows with
      // every file it runs: past the limit it is replaced before the next file (one worker over all
      // the files took the run to 2.7 GB without the limit, 1.5 GB with it).
      pool: 'vmThreads',
      poolOptions: { vmThreads: { memoryLimit: '1GiB' } },
      include: ['src/**/*.test.{ts,tsx}', 'tests/unit/**/*.test.{ts,tsx}'],
      restoreMocks: true,
      setupFiles: ['tests/jsdomGaps.ts'],
      // Suites make their fixtures with the real ffmpeg in their set-up hooks; on a small machine
      // busy with every other suite that takes far longer than the 10 s default.
      hookTimeout: REAL_RUN_LIMIT_MS,
      // A test's stop is for a hang, not a speed check: the first import of a large dictionary or
      // the first render of the whole page takes seconds on such a machine.
      testTimeout: 30_000,
    },
  }),
);
