// The preview draws a text clip with the export's own drawing: in a real Chromium, the canvas the
// preview shows and the PNG the export encodes hold the same pixels, still and while animating.

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { openModules } from './support.mjs';

describe('text pictures in Chromium', () => {
  let opened;
  let page;

  before(async () => {
    opened = await openModules({
      preview: 'src/editor/stage/TextLayer.tsx',
      pictures: 'src/editor/render/textPictures.ts',
      animation: 'src/editor/render/textAnimation.ts',
      clips: 'src/project/model/textClips.ts',
      motion: 'src/project/model/textAnimationModel.ts',
    }, 'text');
    ({ page } = opened);
  });
  after(() => opened?.close());

  /** Draws one clip at a time both ways and compares every pixel. */
  const compare = (style, time, animation) =>
    page.evaluate(
      async ({ style, time, animation }) => {
        const { makeTextClip, setTextAnimation, textClipStateAt, paintText, renderTextPicture } = window.text;
        let lifted = makeTextClip([], [], 0, style).lifted;
        if (animation) lifted = setTextAnimation(lifted, lifted[0].id, 'in', 1, animation);
        const clip = lifted[0];
        const state = textClipStateAt(clip, time);
        const [W, H] = [640, 360];
        const shown = document.createElement('canvas');
        await paintText(shown, clip.text, state, W, H);
        const png = await renderTextPicture(clip.text, W, H, state);
        const image = await createImageBitmap(new Blob([png], { type: 'image/png' }));
        const decoded = new OffscreenCanvas(W, H).getContext('2d');
        decoded.drawImage(image, 0, 0);
        const a = shown.getContext('2d').getImageData(0, 0, W, H).data;
        const b = decoded.getImageData(0, 0, W, H).data;
        let differing = 0;
        let red = 0;
        let painted = 0;
        for (let i = 0; i < a.length; i += 4) {
          if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3]) differing += 1;
          if (a[i + 3] > 0) painted += 1;
          if (a[i + 3] > 200 && a[i] > 200 && a[i + 1] < 60 && a[i + 2] < 60) red += 1;
        }
        return { size: [shown.width, shown.height, image.width, image.height], differing, painted, red };
      },
      { style, time, animation },
    );

  const hello = { content: 'Hello World', fontFamily: 'montserrat', fontSize: 120, colorRanges: [{ start: 6, end: 11, color: '#ff0000' }] };

  it('gives the same pixels for a styled title with a red word', async () => {
    const result = await compare({ ...hello, outlineWidth: 4, dropShadow: true, background: true }, 2, null);
    assert.deepEqual(result.size, [640, 360, 640, 360]);
    assert.equal(result.differing, 0);
    assert.ok(result.red > 100, `the red word shows (${result.red} red pixels)`);
  });

  it('gives the same pixels in the middle of an entrance', async () => {
    for (const animation of [{ kind: 'slide', direction: 'up' }, { kind: 'stagger' }, { kind: 'typewriter' }, { kind: 'wipe', direction: 'left' }]) {
      const result = await compare(hello, 0.5, animation);
      assert.equal(result.differing, 0, `${animation.kind} differs in ${result.differing} pixels`);
      assert.ok(result.painted > 0, `${animation.kind} draws something half way`);
    }
  });
});
