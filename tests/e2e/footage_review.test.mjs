// What an assistant learned about the footage, in the real application: an MCP client (the official
// SDK) runs the installed tool server's footage tools on a folder of ffmpeg-made clips, so the
// stores beside the footage are exactly what the tool server writes, and the editor's AI Agent view
// follows them: the review steps and the live frame strip while the assistant watches, then the
// plan. The AI analysis dialog shows the plan's groups and plays only the parts the AI marked to
// skip. A half-written store reads as absent and never breaks the view. A media card's Watch
// original shows a file whole with the parts the edit uses, plays only the cut parts, jumps to a
// part's place on the timeline, and gives the AI's verdict on a file the edit leaves out; a double
// click on a card opens the same view. The assistant status card opens the review of the
// assistant's folder over the main window. Last, in a second project, a used part whose in point
// lies between two frames is titled with the place where the preview plays its first frame, and
// Show on timeline takes the playhead into that clip.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';

import { centreOf, chooseMenuItem, doubleClick, invokeIn, makeTestVideo, openMenu, openProjectCard, press, projectFolders, startDesktop, waitFor, writeProjectFile } from './desktop.mjs';

const sdk = path.resolve(import.meta.dirname, '../../bench/mcp_baseline/node_modules/@modelcontextprotocol/sdk/dist/esm');
const { Client } = await import(pathToFileURL(path.join(sdk, 'client/index.js')).href);
const { StdioClientTransport } = await import(pathToFileURL(path.join(sdk, 'client/stdio.js')).href);

let desktop;
let page;
let folder;
const CLIPS = ['hall1.mp4', 'hall2.mp4', 'yard3.mp4'];
const text = (result) => result.content.find((c) => c.type === 'text')?.text ?? '';

/** Connects an assistant to the installed tool server; `call` runs one of its tools on the folder. */
async function connectAssistant() {
  const installed = path.join(desktop.appDataDir, 'mcp', 'lumenquill-agent');
  await waitFor('the installed tool server', () => existsSync(installed) && existsSync(path.join(path.dirname(installed), 'install.json')), 30_000);
  const client = new Client({ name: 'e2e-reviewer', version: '1.0' });
  await client.connect(new StdioClientTransport({ command: installed, args: [], env: desktop.env, stderr: 'ignore' }));
  const call = async (name, args) => {
    const result = await client.callTool({ name, arguments: { folder, ...args } });
    assert.notEqual(result.isError, true, `${name}: ${text(result)}`);
    return result;
  };
  const close = async () => {
    await client.close();
    await waitFor('the assistant to leave', async () => {
      const answer = await invokeIn(page, 'agent_mcp_sessions');
      return answer.ok && answer.value.length === 0;
    }, 30_000);
    // The page takes input again once it no longer shows an assistant at work.
    await waitFor('the page to take input again', () => page.evaluate(`document.querySelector('.agentGlow--active') === null`), 30_000);
  };
  return { call, close };
}

/** Runs one batch of tool calls as an assistant would, then disconnects. */
async function asAssistant(calls) {
  const assistant = await connectAssistant();
  try {
    await calls(assistant.call);
  } finally {
    await assistant.close();
  }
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

const mouse = (type, x, y, buttons = 0, button = 'left') =>
  page.client.Input.dispatchMouseEvent({ type, x, y, button, buttons, clickCount: 1 });

async function watchOriginal(sourceId) {
  const card = `.lq-media-card[data-pool-id="${sourceId}"]`;
  const { x, y } = await waitFor(`the card ${sourceId}`, () => centreOf(page, card));
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) await mouse(type, x, y, type === 'mousePressed' ? 2 : 0, 'right');
  await press(page, 'Watch original', '.lq-media-menu [role="menuitem"]', 'Watch original');
}

const originalView = () =>
  page.evaluate(`(() => {
    const v = document.querySelector('.originalClip');
    return v && {
      label: v.getAttribute('aria-label'),
      chip: v.querySelector('.originalClip__header .originalClip__chip')?.textContent ?? null,
      verdict: v.querySelector('.originalClip__verdict p')?.textContent.trim() ?? null,
      summary: v.querySelector('.originalClip__summary').textContent,
      parts: [...v.querySelectorAll('.originalClip__part')].map((p) => p.dataset.part),
      flagged: v.querySelectorAll('.originalClip__flagged').length,
      veil: v.querySelector('.originalClip__veil .originalClip__chip')?.textContent ?? null,
      position: Number(v.querySelector('.originalClip__strip').getAttribute('aria-valuenow')),
    };
  })()`);

/** Opens the AI analysis dialog and waits until its entrance has settled, so presses land where they aim. */
async function openAnalysis() {
  await press(page, 'the AI analysis button', '.aiPanel__analysis');
  await waitFor('the dialog to settle', () =>
    page.evaluate(`(() => {
      const overlay = document.querySelector('.aiAnalysis')?.closest('.lq-modal-overlay');
      return overlay ? overlay.getAnimations({ subtree: true }).every((a) => a.playState !== 'running') : false;
    })()`));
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
  writeProjectFile(projectsDir, {
    id: 'trip',
    name: 'Trip',
    transcript: {
      kind: 'video',
      sources: [source('s1', 'hall1.mp4'), source('s2', 'hall2.mp4'), source('s3', 'yard3.mp4')],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: 1.5 }, { id: 'c2', sourceId: 's2', in: 0, out: 3 }],
      output: {},
    },
  });
  // hall2's first two seconds, then hall1 from 2.01 s: at 25 fps its first whole frame is at 2.04 s,
  // which the storyline plays right after hall2's two seconds, 2.03 s on the timeline. Then hall1's
  // first second, whose one word is cut: that clip plays nothing.
  writeProjectFile(projectsDir, {
    id: 'parts',
    name: 'Parts',
    transcript: {
      kind: 'video',
      sources: [source('s1', 'hall1.mp4'), source('s2', 'hall2.mp4')],
      clips: [
        { id: 'p1', sourceId: 's2', in: 0, out: 2 },
        { id: 'p2', sourceId: 's1', in: 2.01, out: 3 },
        { id: 'p3', sourceId: 's1', in: 0, out: 1 },
      ],
      projectTranscript: { words: [{ id: 'w1', sourceId: 's1', text: 'hello', sourceStart: 0.2, sourceEnd: 0.8, originClipId: 'p3' }] },
      cutIds: ['w1@@p3'],
      trimmedGapIds: [],
      output: {},
    },
  });
  // Two changes an earlier assistant made, on two days.
  writeFileSync(path.join(projectsDir, 'trip.ai-history'), JSON.stringify({
    version: 1,
    changes: [
      { label: 'Trimmed the hall shot', at: Date.UTC(2026, 0, 5, 10, 0), clipIds: ['c1'], app: 'Cut Helper' },
      { label: 'Added a title', at: Date.UTC(2026, 0, 6, 15, 30), clipIds: [] },
    ],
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

  // Pressed once it stands still, and the open confirmed, as the other suites open their projects.
  await openProjectCard(page, 'Trip');
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
  await press(page, 'the AI Agent view', '.lq-activity-ai');
  // The status card followed the assistant's folder while it worked, so the view may first show a
  // review read before the last note landed: the waits below ask for the state the batch left.
  const buttons = await waitFor('the AI Agent view', () =>
    page.evaluate(`[...document.querySelectorAll('.aiPanel .aiPanel__wide')].map((b) => b.textContent)`).then((list) => list.length === 3 && list));
  assert.deepEqual(buttons, ['How to connect an AI app', 'How to use', 'AI analysis']);
  const watching = await waitFor('the review while watching', () =>
    panel(`p.dataset.step === 'watching' && p.querySelector('.footageReview__strip li[data-arrived]') && p.querySelector('.footageReview__said h4') && {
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
  // A clip the project holds shows its poster on its tile.
  const poster = await waitFor('the poster of a project clip', () =>
    panel(`(() => { const img = p.querySelector('.footageReview__tile[data-clip="hall1.mp4"] .aiAnalysis__poster img'); return img?.complete && img.naturalWidth > 0; })()`), 30_000);
  assert.equal(poster, true);
});

test('the AI analysis dialog shows the plan groups and plays only the parts to skip', async () => {
  await openAnalysis();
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

  // The AI changes, newest first under their days; Show selects a change's clips on the timeline.
  await press(page, 'the AI changes tab', '.aiAnalysis__tabs [role="tab"]', 'AI changes 2');
  const changes = await waitFor('the AI changes', () =>
    page.evaluate(`(() => {
      const list = document.querySelector('.aiAnalysis__changes');
      return list && [...list.querySelectorAll('section')].map((day) => [day.querySelector('h4').textContent, [...day.querySelectorAll('li')].map((li) => [li.dataset.change, li.querySelector('.lq-hint').textContent.includes('by Cut Helper'), li.querySelector('button') !== null])]);
    })()`));
  assert.equal(changes.length, 2);
  assert.match(changes[0][0], /January 6, 2026/);
  assert.deepEqual(changes.map((day) => day[1]), [[['Added a title', false, false]], [['Trimmed the hall shot', true, true]]]);
  await press(page, 'Show', '.aiAnalysis__changes button', 'Show');
  await waitFor('the dialog to close and the clip to be selected', () =>
    page.evaluate(`document.querySelector('.aiAnalysis') === null && document.querySelector('.timelineClipCard[data-clip-id="c1"][data-selected]') !== null`));
  await openAnalysis();
  await press(page, 'the Clip notes tab', '.aiAnalysis__tabs [role="tab"]', 'Clip notes 3');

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
  await press(page, 'Close', '.aiAnalysis .lq-dialog-header button');
  await waitFor('the dialog to close', () => page.evaluate(`document.querySelector('.aiAnalysis') === null`));
  const analysis = path.join(folder, '.lumenquill', 'analysis.json');
  const whole = readFileSync(analysis, 'utf8');
  writeFileSync(analysis, whole.slice(0, Math.floor(whole.length / 2)));
  const step = await waitFor('the review without its notes', () =>
    panel(`p.dataset.step === 'brief' && [...p.querySelectorAll('.footageReview__tile')].map((t) => t.dataset.clip + ':' + t.dataset.state)`), 30_000);
  assert.deepEqual(step, ['hall1.mp4:reviewed', 'hall2.mp4:reviewed', 'yard3.mp4:reviewed']);

  // Without notes the dialog opens on the AI changes, and the notes tab says there are none.
  await openAnalysis();
  const opened = await waitFor('the dialog on the AI changes', () =>
    page.evaluate(`document.querySelector('.aiAnalysis [role="tab"][aria-selected="true"]')?.textContent ?? null`));
  assert.equal(opened, 'AI changes 2');
  await press(page, 'the Clip notes tab', '.aiAnalysis__tabs [role="tab"]', 'Clip notes 0');
  const empty = await waitFor('no notes', () => page.evaluate(`document.querySelector('.aiAnalysis .aiAnalysis__empty h3')?.textContent ?? null`));
  assert.equal(empty, 'No clip notes yet');
  await press(page, 'Close', '.aiAnalysis .lq-dialog-header button');
  await waitFor('the dialog to close', () => page.evaluate(`document.querySelector('.aiAnalysis') === null`));

  writeFileSync(analysis, whole);
  await waitFor('the plan again', () => panel(`p.dataset.step === 'plan'`));
});

test('Watch original shows the parts the edit uses, plays only the cut parts and finds a part on the timeline', async () => {
  await press(page, 'the Media view', 'button[title="Media panel"]');
  await watchOriginal('s1');
  const opened = await waitFor('the original clip view', async () => {
    const view = await originalView();
    return view?.chip && view;
  });
  assert.deepEqual({ ...opened, position: 0 }, {
    label: 'Original clip: hall1',
    chip: 'Hall · wide',
    verdict: null,
    summary: 'Used 0:01 of 0:03, in 1 part',
    parts: ['1'],
    flagged: 2,
    veil: null,
    position: 0,
  });

  // The timeline marks the cards that play this file and dims the others.
  const cards = await page.evaluate(`[...document.querySelectorAll('.timelineClipCard[data-lane="video"]')].map((c) => [c.dataset.clipId, getComputedStyle(c).opacity, getComputedStyle(c).boxShadow !== 'none'])`);
  assert.deepEqual(cards, [['c1', '1', true], ['c2', '0.4', false]]);

  // Cut parts only starts after the used part and plays to the file's end without entering it.
  await press(page, 'Cut parts only', '.originalClip__modes [role="radio"]', 'Cut parts only');
  const moved = await waitFor('the start of the cut stretch', async () => {
    const view = await originalView();
    return view.position >= 1.49 && view;
  });
  assert.equal(moved.veil, 'Cut · Dead time');
  await waitFor('the file to load', () => page.evaluate(`document.querySelector('.originalClip video').readyState >= 2`), 30_000);
  await page.evaluate(`(() => {
    const video = document.querySelector('.originalClip video');
    window.__lqOriginalTimes = [];
    video.addEventListener('timeupdate', () => window.__lqOriginalTimes.push(video.currentTime));
  })()`);
  await press(page, 'Play', '.originalClip__controls button', 'Play');
  const times = await waitFor('the cut parts to play to the end', () =>
    page.evaluate(`(() => {
      const video = document.querySelector('.originalClip video');
      return video.paused && video.currentTime > 2.9 && window.__lqOriginalTimes;
    })()`), 30_000);
  assert.deepEqual(times.filter((t) => t > 0.05 && t < 1.45), [], times.join(', '));

  // A press inside the used part, then Show on timeline: the editor's playhead goes there.
  await press(page, 'Whole clip', '.originalClip__modes [role="radio"]', 'Whole clip');
  const strip = await page.evaluate(`(() => { const r = document.querySelector('.originalClip__strip').getBoundingClientRect(); return { x: r.left + r.width * 0.25, y: r.top + r.height / 2 }; })()`);
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) await mouse(type, strip.x, strip.y, type === 'mousePressed' ? 1 : 0);
  await waitFor('the chip of the used part', () =>
    page.evaluate(`document.querySelector('.originalClip__inEdit')?.textContent === 'In the edit · part 1 of 1 · at 0:00 on the timeline'`));
  await press(page, 'Show on timeline', '.originalClip__controls button', 'Show on timeline');
  await waitFor('the view to close', () => page.evaluate(`document.querySelector('.originalClip') === null`));
  const playhead = await waitFor('the playhead at the part', () =>
    page.evaluate(`(() => { const v = Number(document.querySelector('.timelinePlayheadCaret')?.getAttribute('aria-valuenow')); return v > 0.6 && v < 0.9 && v; })()`));
  assert.ok(playhead > 0.6 && playhead < 0.9, String(playhead));

  // A file the edit leaves out shows the AI's verdict, and the kept file is one press away.
  await watchOriginal('s3');
  const left = await waitFor('the verdict', async () => {
    const view = await originalView();
    return view?.verdict && view;
  });
  assert.equal(left.verdict, 'Duplicate of hall2. The same shot again');
  assert.equal(left.summary, 'Not used in this edit');
  await press(page, 'Watch hall2', '.originalClip__verdict button', 'Watch hall2');
  await waitFor('the kept file', async () => (await originalView())?.label === 'Original clip: hall2');
  await page.client.Input.dispatchKeyEvent({ type: 'keyDown', key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 });
  await page.client.Input.dispatchKeyEvent({ type: 'keyUp', key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 });
  await waitFor('Escape to close the view', () => page.evaluate(`document.querySelector('.originalClip') === null`));

  // A double click on a card opens the view as well, and a press on the timeline goes back to it.
  const corner = await page.evaluate(`(() => { const r = document.querySelector('.lq-media-card[data-pool-id="s2"] .lq-media-thumb').getBoundingClientRect(); return { x: r.left + 8, y: r.top + 8 }; })()`);
  await doubleClick(page, corner);
  await waitFor('the view of hall2', async () => (await originalView())?.label === 'Original clip: hall2');
  await press(page, 'the timeline ruler', '.timelineRuler');
  await waitFor('the timeline press to close the view', () => page.evaluate(`document.querySelector('.originalClip') === null`));
});

const card = () =>
  page.evaluate(`(() => {
    const c = document.querySelector('.agentStatus');
    return c && {
      form: c.dataset.form ?? 'full',
      heading: c.querySelector('.agentStatus__heading').textContent,
      text: c.querySelector('.agentStatus__text').textContent,
      review: c.querySelector('.agentStatus__review')?.textContent ?? null,
      button: c.querySelector('.agentStatus__reviewButton')?.textContent ?? null,
    };
  })()`);

const overlay = () =>
  page.evaluate(`(() => {
    const o = document.querySelector('.footageReviewOverlay');
    return o && o.dataset.state === 'open' && {
      label: o.getAttribute('aria-label'),
      control: o.closest('[data-agent-control]') !== null,
      title: o.querySelector('.footageReview header h3').textContent,
      subtitle: o.querySelector('.footageReview header p').textContent,
      steps: [...o.querySelectorAll('.footageReview__steps li')].map((li) => li.dataset.state + ':' + li.textContent.trim()),
      progress: o.querySelector('.footageReview__progress')?.getAttribute('aria-valuenow') ?? null,
      tiles: [...o.querySelectorAll('.footageReview__tile')].map((t) => t.dataset.clip + ':' + t.dataset.state),
    };
  })()`);

test('the status card opens the review of the assistant’s folder over the main window', async () => {
  // A clip arrives that nobody has looked at and the project does not hold; it is written aside and
  // moved in whole, as a copy from a camera would land.
  const partial = path.join(folder, '.yard4.mp4');
  makeTestVideo(partial, 2);
  renameSync(partial, path.join(folder, 'yard4.mp4'));

  await press(page, 'the AI Agent view', '.lq-activity-ai');
  await waitFor('the review to list the new clip', () => panel(`p.querySelector('.footageReview__tile[data-clip="yard4.mp4"]') !== null`), 30_000);

  const assistant = await connectAssistant();
  // An assistant that keeps calling tools holds the window the whole time.
  let working = true;
  const keepWorking = (async () => {
    while (working) {
      await assistant.call('get_footage_analysis', {});
      await new Promise((resolve) => setTimeout(resolve, 2_000));
    }
  })();
  try {
    await waitFor('the window to be held', () => page.evaluate(`document.querySelector('.agentGlow--active') !== null`), 30_000);
    const held = await waitFor('the card with the review of the new clip', async () => {
      const c = await card();
      return c?.review === '3 of 4' && c;
    }, 30_000);
    const { text: doing, ...rest } = held;
    assert.deepEqual(rest, { form: 'full', heading: 'AI is using Lumenquill', review: '3 of 4', button: 'Show review' });
    // Inside a call the card tells the review's step; between two calls that the assistant is between actions.
    assert.ok(['Checking which way up', 'Between actions'].includes(doing), doing);
    await press(page, 'Show review', '.agentStatus__reviewButton', 'Show review');
    const shown = await waitFor('the review over the main window', overlay, 20_000);
    assert.deepEqual(shown, {
      label: 'AI review of trip',
      control: true,
      title: 'Reviewing trip',
      subtitle: '4 clips',
      steps: ['done:✓ Listening', 'now:Which way up', 'todo:Watching', 'todo:Notes', 'todo:Plan'],
      progress: '75',
      tiles: ['hall1.mp4:reviewed', 'hall2.mp4:reviewed', 'yard3.mp4:out', 'yard4.mp4:waiting'],
    });
    // The new clip's poster is made from the file itself.
    const poster = await waitFor('the poster of a clip the project does not hold', () =>
      page.evaluate(`(() => { const img = document.querySelector('.footageReviewOverlay .footageReview__tile[data-clip="yard4.mp4"] .aiAnalysis__poster img'); return img?.complete && img.naturalWidth > 0; })()`), 30_000);
    assert.equal(poster, true);
    // Its close button works while the assistant holds the window.
    await press(page, 'Close', '.footageReviewOverlay__close');
    await waitFor('the review to close', () => page.evaluate(`document.querySelector('.footageReviewOverlay') === null`));
    working = false;
    await keepWorking;

    // Between two actions the card names the assistant and still opens the review; Escape closes it.
    const between = await waitFor('the card between actions', async () => {
      const c = await card();
      return c?.form === 'review' && c;
    }, 40_000);
    assert.deepEqual(between, { form: 'review', heading: 'e2e-reviewer', text: 'Between actions', review: '3 of 4', button: 'Show review' });
    await press(page, 'Show review', '.agentStatus__reviewButton', 'Show review');
    await waitFor('the review again', overlay, 20_000);
    await page.client.Input.dispatchKeyEvent({ type: 'keyDown', key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 });
    await page.client.Input.dispatchKeyEvent({ type: 'keyUp', key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 });
    await waitFor('Escape to close the review', () => page.evaluate(`document.querySelector('.footageReviewOverlay') === null`));
    await press(page, 'Show review', '.agentStatus__reviewButton', 'Show review');
    await waitFor('the review once more', overlay, 20_000);
  } finally {
    working = false;
    await keepWorking.catch(() => undefined);
    await assistant.close();
  }
  // With the assistant gone there is no folder to follow: the review closes and stays closed.
  await waitFor('the review to go with the assistant', () =>
    page.evaluate(`document.querySelector('.footageReviewOverlay') === null && document.querySelector('.agentStatus') === null`), 20_000);
});

test('a used part whose in point lies between two frames is placed where its first frame plays, and Show on timeline goes into its clip', async () => {
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'close-project');
  await openProjectCard(page, 'Parts');
  await press(page, 'the Media view', 'button[title="Media panel"]');
  await watchOriginal('s1');
  // The clip whose words are all cut is not a part of the edit: its stretch reads as cut.
  const parts = await waitFor('the used part', () =>
    page.evaluate(`[...document.querySelectorAll('.originalClip__part')].map((p) => p.title).join(' | ') || null`));
  assert.equal(parts, 'Part 1: 0:02 to 0:03, at 0:02 on the timeline');
  const pressStrip = async (fraction) => {
    const at = await page.evaluate(`(() => { const r = document.querySelector('.originalClip__strip').getBoundingClientRect(); return { x: r.left + r.width * ${fraction}, y: r.top + r.height / 2 }; })()`);
    for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) await mouse(type, at.x, at.y, type === 'mousePressed' ? 1 : 0);
  };
  await pressStrip(0.5 / 3);
  // The assistant's note flags that second of hall1, so the veil gives its reason.
  const veil = await waitFor('the veil over the cut clip', () => page.evaluate(`document.querySelector('.originalClip__veil')?.textContent ?? null`));
  assert.match(veil, /^Cut · /);
  assert.equal(await page.evaluate(`document.querySelector('.originalClip__inEdit')`), null);

  // A press in the sliver before the first played frame, then Show on timeline: the playhead lands
  // in the second clip, where that frame plays, not in the first.
  await pressStrip(2.02 / 3);
  const chip = await waitFor('the chip of the used part', () => page.evaluate(`document.querySelector('.originalClip__inEdit')?.textContent ?? null`));
  assert.equal(chip, 'In the edit · part 1 of 1 · at 0:02 on the timeline');
  await press(page, 'Show on timeline', '.originalClip__controls button', 'Show on timeline');
  await waitFor('the view to close', () => page.evaluate(`document.querySelector('.originalClip') === null`));
  const playhead = await waitFor('the playhead in the second clip', () =>
    page.evaluate(`(() => { const v = Number(document.querySelector('.timelinePlayheadCaret')?.getAttribute('aria-valuenow')); return v > 0 && v; })()`));
  assert.ok(playhead >= 2 && playhead < 2.1, String(playhead));
  const selected = await waitFor('the second clip selected', () =>
    page.evaluate(`[...new Set([...document.querySelectorAll('.timelineClipCard[data-selected]')].map((c) => c.dataset.clipId))].join(' ') || null`));
  assert.equal(selected, 'p2');
});
