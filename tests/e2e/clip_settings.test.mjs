// Every clip its settings, in the real application: two red clips, the first fading in over 1 s, then
// a red clip with a tone, a tone with no picture beside it, and a project transcript made in the
// application. A fade to black added at the first join with Ctrl+T keeps the first clip's fade-in
// drawn, in the preview and in the exported file alike. Selecting the sound-only clip shows
// its sound sections untabbed (volume, fades, normalise, the AI Audio Enhancer, tone, dynamics,
// stereo, captions) before its speed; the red clip's Video tab ends with Freeze frame at playhead,
// which cuts a two-second freeze frame into the clip at the playhead. A section folded by the user
// opens again when the Clip menu reveals it. The AI Audio Enhancer started in the Audio tab goes on
// and stores its result while the user looks at the Video tab. The export dialog offers the subtitle
// track for the project transcript.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { chooseMenuItem, openMenu, press, pressKey, pressShown, readPng, seekTo, stagePixel, startDesktop, uncoveredPoint, waitFor, writeProjectFile } from './desktop.mjs';

let desktop;
let page;
let projectsDir;
let exportsDir;

const card = (id) => `.timelineClipCard[data-clip-id="${id}"]`;

async function clickCard(id) {
  const { x, y } = await uncoveredPoint(page, card(id));
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
    await page.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
  }
}

const inspector = () =>
  page.evaluate(`(() => {
    const panel = document.querySelector('#right-panel .inspectorPanel');
    return {
      sections: [...(panel?.querySelectorAll('[data-inspector-section]') ?? [])].map((s) => s.dataset.inspectorSection),
      tabs: [...(panel?.querySelectorAll('[role="tab"]') ?? [])].map((t) => t.textContent),
      context: panel?.querySelector('.inspectorContext')?.textContent ?? null,
    };
  })()`);

const seek = (time) => seekTo(page, time);

/** The red of the preview's picture at its centre, once two reads a moment apart agree. */
async function previewRed() {
  let last = -1;
  return waitFor('a settled preview', async () => {
    const { r } = await stagePixel(page, 0.5, 0.5);
    const settled = Math.abs(r - last) <= 2;
    last = r;
    return settled && { r };
  }, 20_000, 300).then((p) => p.r);
}

/** The red of an exported frame's centre at a time, read by ffmpeg. */
function exportedRed(file, time) {
  const png = execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-ss', String(time), '-i', file, '-frames:v', '1', '-vf', 'crop=2:2:iw/2:ih/2', '-f', 'image2pipe', '-vcodec', 'png', '-']);
  return readPng(png).pixel.r;
}

const stored = () => JSON.parse(readFileSync(path.join(projectsDir, 'settings.json'), 'utf8')).transcript;

before(async () => {
  desktop = await startDesktop();
  projectsDir = path.join(desktop.appDataDir, 'projects');
  const mediaDir = path.join(desktop.root, 'footage');
  exportsDir = path.join(desktop.root, 'exports');
  for (const dir of [projectsDir, mediaDir, exportsDir]) mkdirSync(dir, { recursive: true });
  const red = path.join(mediaDir, 'red.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=red:s=320x180:r=30:d=4',
    '-f', 'lavfi', '-i', 'sine=f=440:d=4', '-shortest', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', red,
  ]);
  const tone = path.join(mediaDir, 'tone.wav');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=f=330:d=3', '-ac', '1', '-ar', '48000', tone]);
  const redInfo = { duration: 4, hasAudio: true, hasVideo: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264', audioCodec: 'aac' };
  const toneInfo = { duration: 3, hasAudio: true, hasVideo: false, audioCodec: 'pcm_s16le' };
  const clip = (id, sourceId, end) => ({ id, sourceId, in: 0, out: end, transcript: null, mask: null, trimmedGaps: [] });
  const word = (n, text, start) => ({ id: `w${n}`, sourceId: 'red', text, sourceStart: start, sourceEnd: start + 0.4 });
  writeProjectFile(projectsDir, {
    id: 'settings',
    name: 'Settings',
    transcript: {
      kind: 'video',
      sources: [
        { id: 'red', sourcePath: red, proxyPath: red, info: redInfo },
        { id: 'tone', sourcePath: tone, proxyPath: tone, info: toneInfo },
      ],
      clips: [{ ...clip('f1', 'red', 2), fadeInSec: 1 }, { ...clip('f2', 'red', 4), in: 2 }, clip('c1', 'red', 4), clip('c2', 'tone', 3)],
      // Words of the application's own transcription: one transcript for the whole project.
      projectTranscript: { words: [word(1, 'hello', 0.2), word(2, 'there', 0.8), word(3, 'friends', 1.4)] },
      cutIds: [],
      trimmedGapIds: [],
      output: { width: 320, height: 180, fps: 30 },
    },
  });
  const app = await desktop.launch();
  page = await desktop.connect(app.port);
  await page.evaluate(`localStorage.setItem('ve_export_folder', ${JSON.stringify(exportsDir)}), true`);
  await press(page, 'the project card', 'button.lq-project-name', 'Open Settings');
  // The seek bar spans the whole edit once the media is read.
  await waitFor('the edit on the seek bar', () => page.evaluate(`Number(document.querySelector('.lq-transport-seek')?.max ?? 0) > 10`), 30_000);
});

after(async () => {
  await desktop?.stop();
});

test('a fade to black added at a join with Ctrl+T keeps the other fade drawn, in the preview and the export alike', async () => {
  const at = await seek(0.3);
  const before = await previewRed();
  assert.ok(before > 30 && before < 130, `under a third into the fade-in the picture is dark red (r ${before})`);
  await seek(2);
  await pressKey(page, 't', 'KeyT', 84, 2);
  await waitFor('the fade to black in the project file', () => {
    const [f1, f2] = stored().clips;
    return f1.fadeOutSec > 0 && f2.fadeInSec > 0;
  });
  const f1 = stored().clips[0];
  assert.equal(f1.fadeEffects?.fadeInSec ?? f1.fadeInSec, 1, 'the fade-in the user set is still stored');
  await seek(0.3);
  const after = await previewRed();
  assert.ok(Math.abs(after - before) <= 8, `the preview draws the fade-in as before (r ${before}, now ${after})`);

  await press(page, 'Export in the title bar', 'button.lq-titlebar-export', 'Export');
  await waitFor('the export dialog', () => page.evaluate(`document.querySelector('.lq-export-dialog h2') !== null`));
  await page.evaluate(`(() => { const f = document.querySelector('.lq-export-file-name'); Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(f, 'Fades'); f.dispatchEvent(new Event('input', { bubbles: true })); return true; })()`);
  await press(page, 'Export MP4', 'button.lq-export-start', 'Export MP4');
  await waitFor('the finished export', () => page.evaluate(`document.querySelector('.lq-export-done-name')?.textContent ?? null`), 180_000);
  const exported = exportedRed(path.join(exportsDir, 'Fades.mp4'), at);
  assert.ok(Math.abs(exported - after) <= 12, `the export draws the fade-in as the preview does (preview r ${after}, export r ${exported})`);
  // Either side of the join the fade to black reaches black at the cut.
  assert.ok(exportedRed(path.join(exportsDir, 'Fades.mp4'), 1.99) < 40);
  await pressKey(page, 'Escape', 'Escape', 27);
  await waitFor('the dialog closed', () => page.evaluate(`document.querySelector('.lq-export-dialog') === null`));
});

test('a clip of sound alone shows its sound sections and captions before its speed, with no tabs', async () => {
  await clickCard('c2');
  const shown = await waitFor('the sound-only body', async () => {
    const s = await inspector();
    return s.sections.includes('speed') && s;
  });
  assert.deepEqual(shown.tabs, []);
  assert.equal(shown.context, null, 'a clip that plays its sound needs no details line');
  const sound = ['audio', 'fades', 'normalize', 'ai_audio_enhancer', 'tone', 'dynamics_noise', 'stereo_channels', 'captions'];
  assert.deepEqual(shown.sections.filter((s) => sound.includes(s)), sound);
  assert.ok(shown.sections.indexOf('captions') < shown.sections.indexOf('speed'), shown.sections.join());
  assert.ok(!shown.sections.includes('freeze_frame'), 'sound has no frame to hold');
  for (const picture of ['transform', 'opacity', 'color']) assert.ok(!shown.sections.includes(picture), picture);
});

test('Freeze frame at playhead in the Video tab holds the frame under the playhead for two seconds', async () => {
  await clickCard('c1');
  await pressShown(page, 'the Video tab', '#right-panel [role="tab"]', 'Video');
  const shown = await waitFor('the video body', async () => {
    const s = await inspector();
    return s.sections.includes('freeze_frame') && s;
  });
  assert.equal(shown.sections[shown.sections.length - 1], 'freeze_frame');
  // The playhead a second into the clip.
  await seek(5);
  await pressShown(page, 'Freeze frame at playhead', '[data-inspector-section="freeze_frame"] button', 'Freeze frame at playhead');
  const clips = await waitFor('the freeze frame in the project file', () => {
    const now = stored().clips;
    return now.length === 6 && now;
  });
  const frozen = clips.find((c) => typeof c.freezeSec === 'number');
  assert.equal(frozen.freezeSec, 2);
  assert.ok(Math.abs(frozen.in - 1) < 0.05, JSON.stringify(frozen));
  assert.deepEqual(clips.map((c) => c.sourceId), ['red', 'red', 'red', 'red', 'red', 'tone']);
});

test('the Effects tab gives a clip its own fade-out, which the preview draws at the length typed', async () => {
  await clickCard('c1');
  await pressShown(page, 'the Effects tab', '#right-panel [role="tab"]', 'Effects');
  const shown = await waitFor('the effects body', async () => {
    const s = await inspector();
    return s.sections.includes('fade_in') && s;
  });
  assert.deepEqual(shown.sections.slice(0, 2), ['fade_in', 'fade_out']);
  await pressShown(page, 'the Fade out switch', '[data-inspector-section="fade_out"] input[role="switch"]');
  await waitFor('a one-second fade-out in the project file', () => stored().clips.find((c) => c.id === 'c1')?.fadeEffects?.fadeOutSec === 1);
  await waitFor('the fade length field', () => page.evaluate(`document.getElementById('inspector-fade-out-c1') !== null`));
  await page.evaluate(`(() => { const f = document.getElementById('inspector-fade-out-c1'); f.focus(); f.select(); return true; })()`);
  await page.client.Input.insertText({ text: '0.5' });
  await pressKey(page, 'Enter', 'Enter', 13);
  await waitFor('the half-second fade-out in the project file', () => stored().clips.find((c) => c.id === 'c1')?.fadeEffects?.fadeOutSec === 0.5);
  // The clip plays from 4 s to 5 s: full red before its fade, 40 % of it 0.3 s into the fade.
  await seek(4.4);
  assert.ok((await previewRed()) > 230);
  await seek(4.8);
  const fading = await previewRed();
  assert.ok(fading > 70 && fading < 135, `r ${fading}`);
});

test('the Clip menu reveals a section the user folded and opens it', async () => {
  await clickCard('c1');
  await pressShown(page, 'the Video tab', '#right-panel [role="tab"]', 'Video');
  await pressShown(page, 'the Speed title', '[data-inspector-section="speed"] .inspectorSection__title', 'Speed');
  await waitFor('the folded speed section', () => page.evaluate(`document.querySelector('[data-inspector-section="speed"] > details')?.open === false`));
  await openMenu(page, 'clip');
  await chooseMenuItem(page, 'change-speed');
  await waitFor('the speed section open and focused', () =>
    page.evaluate(`(() => {
      const section = document.querySelector('[data-inspector-section="speed"]');
      const field = document.getElementById('inspector-speed-c1');
      return section?.querySelector(':scope > details')?.open === true && field !== null && field.getBoundingClientRect().height > 0 && section.contains(document.activeElement);
    })()`),
  );
});

test('the export dialog offers the subtitle track for a project transcribed in the application', async () => {
  await press(page, 'Export in the title bar', 'button.lq-titlebar-export', 'Export');
  await waitFor('the export dialog', () => page.evaluate(`document.querySelector('.lq-export-dialog h2') !== null`));
  await waitFor('the subtitle switch', () => page.evaluate(`document.querySelector('.lq-export-subtitles') !== null`));
  assert.equal(
    await page.evaluate(`document.querySelector('.lq-export-subtitles-note')?.textContent`),
    'Viewers can turn the subtitles on and off. Some players show them straight away in MP4 and MOV.',
  );
  await page.client.Input.dispatchKeyEvent({ type: 'keyDown', key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 });
  await page.client.Input.dispatchKeyEvent({ type: 'keyUp', key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 });
  await waitFor('the dialog closed', () => page.evaluate(`document.querySelector('.lq-export-dialog') === null`));
});

test('the AI Audio Enhancer started in the Audio tab stores its result while the Video tab is shown', async () => {
  await clickCard('c1');
  await pressShown(page, 'the Audio tab', '#right-panel [role="tab"]', 'Audio');
  await pressShown(page, 'the AI Audio Enhancer section', '[data-inspector-section="ai_audio_enhancer"] .inspectorSection__title', 'AI Audio Enhancer');
  await pressShown(page, 'AI Audio Enhancer', '#inspector-enhance-c1-run', 'AI Audio Enhancer');
  await waitFor('the run under way', () => page.evaluate(`document.getElementById('inspector-enhance-c1-cancel') !== null`));
  await pressShown(page, 'the Video tab', '#right-panel [role="tab"]', 'Video');
  await waitFor('the Video tab', async () => (await inspector()).sections.includes('transform'));
  const enhancement = await waitFor('the enhancement in the project file', () => stored().clips.find((c) => c.id === 'c1')?.audioEnhancement ?? null, 150_000);
  assert.match(enhancement.path, /\/enhanced-audio\/speech-[0-9a-f-]{36}\.wav$/);
  const probed = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_streams', '-of', 'json', enhancement.path], { encoding: 'utf8' }));
  assert.equal(probed.streams[0].codec_type, 'audio');
});
