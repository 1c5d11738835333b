// Preview playback in the real application under Xvfb: a 1080p30 H.264 edit of one file with ten
// cuts is played by the preview, and its dropped frames and seek latency (a seek until its element
// has landed and the next frame is drawn) are printed beside a bare video element in the same page
// doing the same work: for dropped frames it plays the same pieces, crossing the edit's cuts itself
// by seeking on from the end of each piece; for seeks it seeks to the same places of the file, the
// preview's seek and the bare one taking turns, each latency the median of its seeks.
// The bare element plays beside the preview's own element, loaded and paused, as the user's page has it.
// Usage: node bench/preview_playback.mjs [seconds of footage, default 60]

import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { press, sleep, startDesktop, waitFor } from '../tests/e2e/desktop.mjs';
import { alternate, judge, median } from './rounds.mjs';

const seconds = Math.max(6, Number(process.argv[2] ?? 60));
const CUTS = 10;
const SEEKS = 8;

const desktop = await startDesktop();
try {
  const projectsDir = path.join(desktop.appDataDir, 'projects');
  const mediaDir = path.join(desktop.root, 'footage');
  for (const dir of [projectsDir, mediaDir]) mkdirSync(dir, { recursive: true });
  const file = path.join(mediaDir, 'bench.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc2=d=${seconds}:r=30:s=1920x1080`,
    '-f', 'lavfi', '-i', `sine=f=440:d=${seconds}`, '-shortest', '-c:v', 'libx264', '-preset', 'ultrafast',
    '-g', '30', '-pix_fmt', 'yuv420p', '-c:a', 'aac', file,
  ]);
  // Eleven pieces of the file with a short stretch cut out between each two.
  const piece = seconds / (CUTS + 1);
  const clips = Array.from({ length: CUTS + 1 }, (_, i) => ({
    id: `c${i}`, sourceId: 'bench', in: i * piece, out: (i + 1) * piece - 0.5, transcript: null, mask: null, trimmedGaps: [],
  }));
  const info = { duration: seconds, hasAudio: true, hasVideo: true, width: 1920, height: 1080, frameRate: 30, videoCodec: 'h264', audioCodec: 'aac' };
  writeFileSync(path.join(projectsDir, 'bench.json'), JSON.stringify({
    id: 'bench', name: 'Bench', createdAt: 1_700_000_000_000, updatedAt: 1_700_000_100_000, version: 5,
    transcript: { kind: 'video', sources: [{ id: 'bench', sourcePath: file, proxyPath: file, info }], clips, output: { width: 1920, height: 1080 } },
  }));
  const app = await desktop.launch();
  const page = await desktop.connect(app.port);
  await press(page, 'the project card', 'button.lq-project-name', 'Open Bench');
  await waitFor('the first frame', () => page.evaluate(`[...document.querySelectorAll('.lq-preview-video')].some((v) => v.readyState >= 2)`), 60_000);
  const editLength = clips.reduce((sum, c) => sum + (c.out - c.in), 0);

  const dropped = `[...document.querySelectorAll('.lq-preview-video')].reduce((n, v) => n + v.getVideoPlaybackQuality().droppedVideoFrames, 0)`;
  const before = await page.evaluate(dropped);
  await press(page, 'Play', '.lq-transport-play', 'Play');
  await waitFor('the end of the edit', () => page.evaluate(`document.querySelector('.lq-transport-play').textContent === 'Play'`), (editLength + 30) * 1000, 250);
  const previewDropped = (await page.evaluate(dropped)) - before;

  // The preview's seek: the seek bar moved, until the visible element presents the new frame.
  const previewSeek = (t) => page.evaluate(`new Promise((resolve) => {
    const seek = document.querySelector('.lq-transport-seek');
    const videos = [...document.querySelectorAll('.lq-preview-video')];
    let done = false;
    // The visible element's seek has landed and the next frame is drawn.
    const watch = (video) => video.addEventListener('seeked', () => {
      if (done || getComputedStyle(video).visibility !== 'visible') return;
      done = true;
      requestAnimationFrame(() => resolve(performance.now() - start));
    });
    videos.forEach(watch);
    const start = performance.now();
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    set.call(seek, String(${t}));
    seek.dispatchEvent(new Event('input', { bubbles: true }));
  })`);
  // A bare element across the same cuts: each piece's end seeks it on to the next piece's start.
  const bareCuts = await page.evaluate(`new Promise((resolve) => {
    const pieces = ${JSON.stringify(clips.map((c) => [c.in, c.out]))};
    const video = document.createElement('video');
    video.style.cssText = 'position:fixed;left:0;top:0;width:640px;height:360px;z-index:9999';
    video.src = ${JSON.stringify(`${'asset://localhost/'}${encodeURIComponent(file)}`)};
    document.body.append(video);
    let k = 0;
    const watch = () => {
      if (!video.seeking && video.currentTime >= pieces[k][1] - 0.002) {
        k += 1;
        if (k === pieces.length) {
          video.pause();
          const dropped = video.getVideoPlaybackQuality().droppedVideoFrames;
          video.remove();
          resolve(dropped);
          return;
        }
        video.currentTime = pieces[k][0];
      }
      requestAnimationFrame(watch);
    };
    video.addEventListener('loadeddata', () => {
      video.play();
      requestAnimationFrame(watch);
    }, { once: true });
  })`);
  // The same places of the file as the preview's seeks land on: edit times mapped through the pieces.
  const editTimes = Array.from({ length: SEEKS }, (_, i) => ((i * 7 + 3) % SEEKS) * (editLength / SEEKS) + 0.3);
  const fileTime = (t) => {
    let rest = t;
    for (const clip of clips) {
      if (rest < clip.out - clip.in) return clip.in + rest;
      rest -= clip.out - clip.in;
    }
    return clips.at(-1).out;
  };
  await page.evaluate(`new Promise((resolve) => {
    const video = document.createElement('video');
    video.style.cssText = 'position:fixed;left:0;top:0;width:640px;height:360px;z-index:9999';
    video.src = ${JSON.stringify(`${'asset://localhost/'}${encodeURIComponent(file)}`)};
    document.body.append(video);
    window.__bareSeeker = video;
    video.addEventListener('loadeddata', () => resolve(true), { once: true });
  })`);
  const bareSeek = (t) => page.evaluate(`new Promise((resolve) => {
    const video = window.__bareSeeker;
    const start = performance.now();
    video.addEventListener('seeked', () => requestAnimationFrame(() => resolve(performance.now() - start)), { once: true });
    video.currentTime = ${t};
  })`);
  const seeks = await alternate(SEEKS, {
    preview: async (i) => {
      const ms = await previewSeek(editTimes[i]);
      await sleep(300);
      return ms;
    },
    bare: async (i) => {
      const ms = await bareSeek(fileTime(editTimes[i]));
      await sleep(300);
      return ms;
    },
  });
  await page.evaluate(`(() => { window.__bareSeeker.remove(); return true; })()`);
  const previewLatency = median(seeks.preview);
  const bareLatency = median(seeks.bare);
  console.log(`preview playback: ${editLength.toFixed(1)} s edit, ${CUTS} cuts, 1080p30`);
  console.log(`dropped frames: preview ${previewDropped}, bare element crossing the same cuts ${bareCuts}`);
  console.log(`seek latency (medians of ${SEEKS} alternating seeks): preview ${previewLatency.toFixed(1)} ms, bare element ${bareLatency.toFixed(1)} ms, ratio ${(previewLatency / bareLatency).toFixed(2)}`);
  judge(previewDropped <= bareCuts && previewLatency <= 1.5 * bareLatency,
    'no more dropped frames than the bare element crossing the same cuts, seek latency within 1.5x');
} finally {
  await desktop.stop();
}
