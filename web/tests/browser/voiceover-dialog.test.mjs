// The in-page audio recording dialog in Chromium, over the editor's voiceover target: Chromium's
// fake microphone (a tone) is opened, the countdown runs, the media recorder records it, and Stop
// hands the take to the editor, which adds it as a file of its own and places it as a clip at the
// playhead of the moment Record was pressed, on a free audio track.

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { openModules } from './support.mjs';

describe('the browser audio dialog in Chromium', () => {
  let opened;
  let page;

  before(async () => {
    opened = await openModules({ harness: 'tests/browser/voiceoverHarness.tsx' }, 'voiceover', '', {
      chromiumArgs: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--autoplay-policy=no-user-gesture-required'],
    });
    ({ page } = opened);
    await page.evaluate(() => window.voiceover.mountVoiceover(12));
  });
  after(() => opened?.close());

  const status = () => page.locator('.browserAudio__state').textContent();
  const seen = () => page.evaluate(() => window.__voiceover);

  it('records the microphone after its countdown and places the take at the playhead', async () => {
    await page.waitForFunction(() => document.querySelector('.browserAudio__state')?.textContent === 'Ready when you are', null, { timeout: 20_000 });
    assert.equal(await page.locator('.lq-hint').first().textContent(),
      'When you stop recording, the audio is inserted at 0:12 on a free audio track. Existing clips stay in place.');
    await page.locator('[data-action="record"]').click();
    // The stored countdown is the default three seconds.
    await page.waitForFunction(() => document.querySelector('[data-testid="browser-audio-clock"]')?.textContent === '3');
    assert.equal(await status(), 'Get ready…');
    await page.waitForFunction(() => document.querySelector('.browserAudio__state')?.textContent === 'Recording', null, { timeout: 10_000 });
    await page.waitForFunction(() => document.querySelector('[data-testid="browser-audio-clock"]')?.textContent === '0:02', null, { timeout: 10_000 });
    await page.locator('[data-action="stop"]').click();
    await page.waitForFunction(() => window.__voiceover.saved === 1, null, { timeout: 20_000 });

    const { files, lifted, notices, errors, closed } = await seen();
    assert.deepEqual(errors, []);
    assert.equal(files.length, 1);
    const [file] = files;
    assert.match(file.name, /^voiceover-\d{8}-\d{6}-[a-z0-9]{1,6}\.webm$/);
    assert.match(file.type, /^audio\/webm/);
    assert.ok(file.size > 1000, `${file.size} bytes recorded`);
    assert.ok(file.duration >= 1.5 && file.duration < 10, `a take of ${file.duration} s`);
    // The storyline's clip keeps its place; the take lands beside it at 12 s on the first free audio track.
    assert.equal(lifted.length, 1);
    const [clip] = lifted;
    assert.equal(clip.connectStartSec, 12);
    assert.equal(clip.audioTrack, 0);
    assert.ok(Math.abs(clip.out - clip.in - file.duration) < 0.05, `a clip of ${clip.out - clip.in} s`);
    assert.deepEqual(notices, ['Added the take to audio track 0.']);
    assert.equal(closed, 1);
  });
});
