// The held picture of a transition between two keyed pictures of a track, on a real WebGL context
// (Chromium's software one): it goes through the same key as the live picture, so that its green
// is keyed out rather than laid over the picture below.

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { openModules } from './support.mjs';

const STYLE = '<style>[data-chroma-keyed]{visibility:hidden!important}.videoLiftedTrack,.videoLiftedFrame,.lq-preview-layer{position:absolute;inset:0;width:100%;height:100%}</style>';

describe('a track transition’s held picture in Chromium', () => {
  let opened;
  let page;

  before(async () => {
    opened = await openModules({ harness: 'tests/browser/trackLayersHarness.tsx' }, 'tracks', STYLE);
    ({ page } = opened);
  });
  after(() => opened?.close());

  it('keys the held picture of a dissolve into a keyed picture as it keys the live one', async () => {
    const result = await page.evaluate(async () => {
      /** A 16 × 8 picture: its left half green, its right half `right`. */
      const picture = (right) => {
        const canvas = document.createElement('canvas');
        canvas.width = 16;
        canvas.height = 8;
        const context = canvas.getContext('2d');
        context.fillStyle = '#00ff00';
        context.fillRect(0, 0, 8, 8);
        context.fillStyle = right;
        context.fillRect(8, 0, 8, 8);
        return canvas.toDataURL('image/png');
      };
      const info = { duration: 10, hasAudio: false, hasVideo: false, isImage: true, width: 16, height: 8 };
      const key = { enabled: true, target: 'green', color: '#00ff00', range: 12, softness: 8, spill: 0 };
      const clip = (id, sourceId, start, extra = {}) => ({ id, sourceId, in: 0, out: 4, transcript: null, mask: null, trimmedGaps: [], connectStartSec: start, videoTrack: 1, chromaKey: key, ...extra });
      // A dissolve from 3 s to 5 s; at 3.5 s the outgoing red one plays and the incoming blue one is held.
      window.tracks.mountTrackLayers({
        lifted: [clip('k1', 'red', 0, { transition: { kind: 'dissolve', duration: 2, partnerClipId: 'k2' } }), clip('k2', 'blue', 4)],
        sources: [
          { id: 'red', sourcePath: '/m/red.png', proxyPath: '/m/red.png', info },
          { id: 'blue', sourcePath: '/m/blue.png', proxyPath: '/m/blue.png', info },
        ],
        urls: { red: picture('#ff0000'), blue: picture('#0000ff') },
        time: 3.5,
        width: 160,
        height: 80,
      });
      /** The key canvas of a box once it shows, with its pixels (RGBA, one row) and whether its picture is hidden. */
      const keyed = async (selector) => {
        for (let tries = 0; tries < 200; tries += 1) {
          const canvas = document.querySelector(`${selector} canvas.videoChromaKeyLayer`);
          if (canvas?.style.visibility === 'visible') {
            const gl = canvas.getContext('webgl');
            const row = new Uint8Array(canvas.width * 4);
            gl.readPixels(0, 0, canvas.width, 1, gl.RGBA, gl.UNSIGNED_BYTE, row);
            const image = document.querySelector(`${selector} img`);
            return { leftAlpha: row[3], right: [...row.slice(-4)], pictureHidden: getComputedStyle(image).visibility === 'hidden' };
          }
          await new Promise((done) => requestAnimationFrame(done));
        }
        return null;
      };
      return { live: await keyed('.videoLiftedFrame[data-clip-id="k1"]'), held: await keyed('.videoLiftedFrame[data-transition-clip="k2"]') };
    });
    // The green half is gone in both; the other half keeps its colour, whole.
    assert.deepEqual(result.live, { leftAlpha: 0, right: [255, 0, 0, 255], pictureHidden: true });
    assert.deepEqual(result.held, { leftAlpha: 0, right: [0, 0, 255, 255], pictureHidden: true });
  });
});
