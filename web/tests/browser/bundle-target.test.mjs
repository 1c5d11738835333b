// The built pages must run in the embedded engine (Chromium 102): no script syntax newer than it, and
// no inline script (the pages' policy admits only the hashed asset scripts).

import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { transformWithEsbuild } from 'vite';
import { distDir } from './support.mjs';

const unicodeSetsRegExp = /RegExp\((?:"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'),\s*["'][dgimsuy]*v/;

async function filesIn(dir, suffix) {
  const entries = await readdir(dir, { recursive: true, withFileTypes: true });
  return entries
    .filter((e) => e.isFile() && e.name.endsWith(suffix))
    .map((e) => join(e.parentPath ?? e.path, e.name));
}

describe('the built pages', () => {
  it('need no syntax that Chromium 102 lacks', async () => {
    const scripts = await filesIn(await distDir(), '.js');
    assert.ok(scripts.length > 0, 'the build wrote no script');
    for (const file of scripts) {
      const code = await readFile(file, 'utf8');
      // Printing the code for the newest engine and for Chromium 102 gives the same text only when
      // nothing had to be lowered.
      const options = { format: 'esm', loader: 'js', minify: false };
      const newest = await transformWithEsbuild(code, file, { ...options, target: 'esnext' });
      const engine = await transformWithEsbuild(code, file, { ...options, target: 'chrome102' });
      assert.ok(newest.code === engine.code, `${file} has syntax that Chromium 102 lacks`);
      // The build "lowers" a /.../v literal to new RegExp(..., "v"), which Chromium 102 still rejects.
      assert.doesNotMatch(code, unicodeSetsRegExp, `${file} builds a RegExp with the v flag`);
    }
  });

  it('carry no inline script', async () => {
    const pages = await filesIn(await distDir(), '.html');
    assert.ok(pages.some((p) => p.endsWith('index.html')), 'the build wrote no index.html');
    for (const file of pages) {
      const html = await readFile(file, 'utf8');
      for (const [tag] of html.matchAll(/<script\b[^>]*>/gi)) {
        assert.match(tag, /\ssrc=/, `${file} has an inline script: ${tag}`);
      }
    }
  });
});
