// What an assistant learned about the footage, in the real application: an MCP client (the official
// SDK) runs the installed tool server's footage tools on a folder of ffmpeg-made clips, so the
// stores beside the footage are exactly what the tool server writes, and the editor's AI Agent view
// follows them: the review steps and the live frame strip while the assistant watches, then the
// plan. The AI analysis dialog shows the plan's groups and plays only the parts the AI marked to
// skip. A half-written store reads as absent and never breaks the view.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';

import { invokeIn, makeTestVideo, press, projectFolders, startDesktop, waitFor } from './desktop.mjs';

const sdk = path.resolve(import.meta.dirname, '../../bench/mcp_baseline/node_modules/@modelcontextprotocol/sdk/dist/esm');
const { Client } = await import(pathToFileURL(path.join(sdk, 'client/index.js')).href);
const { StdioClientTransport } = await import(pathToFileURL(path.join(sdk, 'client/stdio.js')).href);

let desktop;
let page;
let folder;
const CLIPS = ['hall1.mp4', 'hall2.mp4', 'yard3.mp4'];
const text = (result) => result.content.find((c) => c.type === 'text')?.text ?? '';

/** Runs one batch of tool calls as an assistant would, then disconnects. */
async function asAssistant(calls) {
  const installed = path.join(desktop.appDataDir, 'mcp', 'lumenquill-agent');
  await waitFor('the installed tool server', () => existsSync(installed) && existsSync(path.join(path.dirname(installed), 'install.json')), 30_000);
  const client = new Client({ name: 'e2e-reviewer', version: '1.0' });
  await client.connect(new StdioClientTransport({ command: installed, args: [], env: desktop.env, stderr: 'ignore' }));
  try {
    const call = async (name, args) => {
      const result = await client.callTool({ name, arguments: { folder, ...args } });
      assert.notEqual(result.isError, true, `${name}: ${text(result)}`);
      return result;
    };
    await calls(call);
  } finally {
    await client.close();
  }
  await waitFor('the assistant to leave', async () => {
    const answer = await invokeIn(page, 'agent_mcp_sessions');
    return answer.ok && answer.value.length === 0;
  }, 30_000);
}

/** Pages a clip's whole filmstrip, which records it as viewed and publishes the live view. */
async function watch(call, file) {
  let startIndex = 0;
  for (;;) {
    const result = await call('clip_filmstrip', { file, startIndex });
    const next = JSON.parse(text(result)).nextStartIndex;
    if (next === null || next === undefined) return;
    startIndex = next;
  }
}

const panel = (script) => page.evaluate(`(() => { const p = document.querySelector('.aiPanel .footageReview'); return p ? (${script}) : null; })()`);

before(async () => {
  desktop = await startDesktop();
  const { projectsDir, mediaDir } = projectFolders(desktop);
  folder = path.join(mediaDir, 'trip');
  mkdirSync(folder, { recursive: true });
  for (const name of CLIPS) makeTestVideo(path.join(folder, name), 3);
  const info = { duration: 3, hasVideo: true, hasAudio: true, width: 320, height: 180, frameRate: 25 };
  const source = (id, name) => ({ id, sourcePath: path.join(folder, name), proxyPath: path.join(folder, name), info });
  writeFileSync(path.join(projectsDir, 'trip.json'), JSON.stringify({
    id: 'trip', name: 'Trip', createdAt: 1_700_000_000_000, updatedAt: 1_700_000_100_000, version: 5,
    transcript: {
      kind: 'video',
      sources: [source('s1', 'hall1.mp4'), source('s2', 'hall2.mp4')],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: 1.5 }, { id: 'c2', sourceId: 's2', in: 0, out: 3 }],
      output: {},
    },
  }));
  const app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

test('the AI Agent view follows the review the tool server writes: steps, the live strip, then the plan', async () => {
  await asAssistant(async (call) => {
    await call('orientation_sheet', {});
    await call('record_orientation', { checks: CLIPS.map((file) => ({ file, turn: 0, evidence: 'the test card reads level' })) });
    await call('record_brief', { contentType: 'nonverbal', transcribe: false });
    await watch(call, 'hall1.mp4');
    await watch(call, 'hall2.mp4');
    await call('save_footage_analysis', {
      clips: [{ file: 'hall1.mp4', scene: 'Hall', shotType: 'wide', evidence: [{ second: 1, observation: 'A test card fills the frame' }] }],
    });
  });
  const stored = JSON.parse(readFileSync(path.join(folder, '.lumenquill', 'live', 'live.json'), 'utf8'));
  assert.equal(stored.file, 'hall2.mp4');

  await press(page, 'the project card', 'button.lq-project-name', 'Open Trip');
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
  await press(page, 'the AI Agent view', '.lq-activity-ai');
  const watching = await waitFor('the review while watching', () =>
    panel(`p.dataset.step === 'watching' && p.querySelector('.footageReview__strip li[data-arrived]') && {
      title: p.querySelector('header h3').textContent,
      subtitle: p.querySelector('header p').textContent,
      steps: [...p.querySelectorAll('.footageReview__steps li')].map((li) => li.dataset.state + ':' + li.textContent.trim()),
      now: p.querySelector('.footageReview__nowLine').textContent,
      cells: p.querySelectorAll('.footageReview__strip li').length,
      arrived: p.querySelectorAll('.footageReview__strip li[data-arrived] img').length,
      latest: p.querySelectorAll('.footageReview__strip li[data-latest]').length,
      said: p.querySelector('.footageReview__said h4')?.textContent,
      tiles: [...p.querySelectorAll('.footageReview__tile')].map((t) => t.dataset.clip + ':' + t.dataset.state),
    }`), 30_000);
  assert.deepEqual(watching, {
    title: 'Reviewing trip',
    subtitle: '2 of 3 clips watched',
    steps: ['done:✓ Listening', 'done:✓ Which way up', 'now:Watching 2/3', 'todo:Notes', 'todo:Plan'],
    now: 'Clip 2 of 3 · hall2 · Writing its note…',
    cells: stored.frameCount,
    arrived: stored.frames.length,
    latest: 1,
    said: 'Last clip · hall1',
    tiles: ['hall1.mp4:reviewed', 'hall2.mp4:watching', 'yard3.mp4:waiting'],
  });
  // The strip's pictures are the live view's own files, shown through the local-file protocol.
  const loaded = await waitFor('the strip pictures', () =>
    page.evaluate(`[...document.querySelectorAll('.footageReview__strip img')].every((img) => img.complete && img.naturalWidth > 0) || null`));
  assert.equal(loaded, true);

  await asAssistant(async (call) => {
    await watch(call, 'yard3.mp4');
    await call('save_footage_analysis', {
      clips: [
        {
          file: 'hall1.mp4',
          usable: true,
          deadTime: [[0.2, 0.8, 'Finger over the lens'], [2, 2.6, 'Shake']],
          handling: 'The head and tail are blocked',
        },
        { file: 'hall2.mp4', scene: 'Hall', subject: 'The red door', usable: true },
        { file: 'yard3.mp4', scene: 'Yard', duplicateOf: 'hall2.mp4', duplicateReason: 'The same shot again' },
      ],
      sequence: { scenes: [{ name: 'Arrival', note: 'Open on the hall', clips: ['hall2.mp4', 'hall1.mp4'] }] },
    });
  });
  const plan = await waitFor('the plan', () =>
    panel(`p.dataset.step === 'plan' && {
      title: p.querySelector('header h3').textContent,
      heads: [...p.querySelectorAll('h4')].map((h) => h.textContent),
      tiles: [...p.querySelectorAll('.footageReview__tile')].map((t) => t.dataset.clip + ':' + (t.querySelector('.footageReview__badge')?.textContent ?? '')),
    }`), 30_000);
  assert.deepEqual(plan, {
    title: 'Plan ready for trip',
    heads: ['Using · 2', 'Leaving out · 1'],
    tiles: ['hall1.mp4:', 'hall2.mp4:', 'yard3.mp4:Duplicate'],
  });
});

test('the AI analysis dialog shows the plan groups and plays only the parts to skip', async () => {
  await press(page, 'the AI analysis button', '.aiPanel__analysis');
  const groups = await waitFor('the plan groups', () =>
    page.evaluate(`(() => {
      const d = document.querySelector('.aiAnalysis');
      const groups = d && [...d.querySelectorAll('.aiAnalysis__group')];
      return groups && groups.length > 0 && {
        label: d.getAttribute('aria-label'),
        chip: d.querySelector('.aiAnalysis__chip').textContent,
        groups: groups.map((g) => [g.dataset.group, g.querySelector('h5').textContent, [...g.querySelectorAll('.aiAnalysis__tile')].map((t) => t.dataset.clip)]),
      };
    })()`));
  assert.deepEqual(groups, {
    label: 'AI analysis of this project',
    chip: 'Plan waiting for your OK',
    groups: [
      ['landscape:0', '1Arrival 2 clips · 0:06', ['hall2.mp4', 'hall1.mp4']],
      ['left-out', 'Left out · 1', ['yard3.mp4']],
    ],
  });

  await press(page, 'the hall1 tile', '.aiAnalysis__tile[data-clip="hall1.mp4"]');
  await waitFor('the Skip mode', () => page.evaluate(`document.querySelector('.clipPlayer__modes button[title^="Play only the parts the AI marked"]') !== null`));
  const modes = await page.evaluate(`[...document.querySelectorAll('.clipPlayer__modes button')].map((b) => b.textContent)`);
  assert.deepEqual(modes, ['Whole', 'Kept', 'Cut', 'Skip']);
  await press(page, 'the Skip mode', '.clipPlayer__modes button[title^="Play only the parts the AI marked"]');
  await waitFor('the clip to load', () => page.evaluate(`document.querySelector('.clipPlayer video').readyState >= 2`), 30_000);
  await page.evaluate(`(() => {
    const video = document.querySelector('.clipPlayer video');
    window.__lqTimes = [];
    video.addEventListener('timeupdate', () => window.__lqTimes.push(video.currentTime));
  })()`);
  await press(page, 'Play', '.clipPlayer__controls button');
  const ended = await waitFor('playback to stop at the last part’s end', () =>
    page.evaluate(`(() => {
      const video = document.querySelector('.clipPlayer video');
      const player = document.querySelector('.clipPlayer');
      return video.paused && !player.dataset.playing && window.__lqTimes.length > 2 && { at: video.currentTime, times: window.__lqTimes };
    })()`), 30_000);
  assert.ok(Math.abs(ended.at - 2.6) < 0.05, `stopped at ${ended.at}`);
  const played = ended.times.filter((t) => t > 0.01);
  assert.ok(played.some((t) => t >= 0.2 && t <= 0.85), played.join(', '));
  assert.ok(played.some((t) => t >= 2 && t <= 2.65), played.join(', '));
  assert.deepEqual(played.filter((t) => t > 0.9 && t < 1.95), [], 'the stretch between the parts to skip is jumped over');
});

test('a half-written store reads as absent and the view keeps working', async () => {
  const analysis = path.join(folder, '.lumenquill', 'analysis.json');
  const whole = readFileSync(analysis, 'utf8');
  writeFileSync(analysis, whole.slice(0, Math.floor(whole.length / 2)));
  const notes = await waitFor('the notes to go', () =>
    page.evaluate(`(() => {
      const d = document.querySelector('.aiAnalysis');
      return d && d.querySelector('.aiAnalysis__folder') === null && d.querySelector('.aiAnalysis__empty h3')?.textContent;
    })()`), 30_000);
  assert.equal(notes, 'No clip notes yet');
  await press(page, 'Close', '.aiAnalysis .lq-dialog-header button');
  const step = await waitFor('the review without its notes', () =>
    panel(`p.dataset.step === 'brief' && [...p.querySelectorAll('.footageReview__tile')].map((t) => t.dataset.clip + ':' + t.dataset.state)`));
  assert.deepEqual(step, ['hall1.mp4:reviewed', 'hall2.mp4:reviewed', 'yard3.mp4:reviewed']);

  writeFileSync(analysis, whole);
  await waitFor('the plan again', () => panel(`p.dataset.step === 'plan'`));
});
