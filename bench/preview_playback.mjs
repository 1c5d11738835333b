// Preview playback in the real application under Xvfb: a 1080p30 H.264 edit of one file with ten
// cuts is played by the preview, and its dropped frames and seek latency (a seek until its element
// has landed and the next frame is drawn) are printed beside a bare video element that plays and seeks the same file
// in the same page. A second bare element crosses the edit's cuts itself, seeking on from the end of
// each piece, so that what a cut costs in this page is told apart from what the preview adds to it.
// Both bare elements play beside the preview's own element, loaded and paused, as the user's page has it.
// Usage: node bench/preview_playback.mjs [seconds of footage, default 60]

import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { press, sleep, startDesktop, waitFor } from '../tests/e2e/desktop.mjs';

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
  const previewSeeks = [];
  for (let i = 0; i < SEEKS; i += 1) {
    previewSeeks.push(await previewSeek(((i * 7 + 3) % SEEKS) * (editLength / SEEKS) + 0.3));
    await sleep(300);
  }

  // The bare element: the same file played for the edit's length, then seeked to the same places.
  const bare = await page.evaluate(`new Promise((resolve) => {
    const video = document.createElement('video');
    video.muted = false;
    video.style.cssText = 'position:fixed;left:0;top:0;width:640px;height:360px;z-index:9999';
    video.src = ${JSON.stringify(`${'asset://localhost/'}${encodeURIComponent(file)}`)};
    document.body.append(video);
    video.addEventListener('loadeddata', () => {
      video.play();
      setTimeout(async () => {
        video.pause();
        const dropped = video.getVideoPlaybackQuality().droppedVideoFrames;
        const seeks = [];
        for (let i = 0; i < ${SEEKS}; i += 1) {
          const start = performance.now();
          video.currentTime = ((i * 7 + 3) % ${SEEKS}) * (${seconds} / ${SEEKS}) + 0.3;
          await new Promise((done) => video.addEventListener('seeked', () => requestAnimationFrame(done), { once: true }));
          seeks.push(performance.now() - start);
          await new Promise((done) => setTimeout(done, 300));
        }
        video.remove();
        resolve({ dropped, seeks });
      }, ${Math.round(editLength * 1000)});
    }, { once: true });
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
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const previewLatency = median(previewSeeks);
  const bareLatency = median(bare.seeks);
  console.log(`preview playback: ${editLength.toFixed(1)} s edit, ${CUTS} cuts, 1080p30`);
  console.log(`dropped frames: preview ${previewDropped}, bare element ${bare.dropped}, bare element crossing the same cuts ${bareCuts}`);
  console.log(`seek latency (median of ${SEEKS}): preview ${previewLatency.toFixed(1)} ms, bare element ${bareLatency.toFixed(1)} ms, ratio ${(previewLatency / bareLatency).toFixed(2)}`);
  const ok = previewDropped <= bare.dropped && previewLatency <= 1.5 * bareLatency;
  console.log(ok ? 'within the goal' : 'outside the goal: no more dropped frames than the bare element, seek latency within 1.5x');
} finally {
  await desktop.stop();
}
