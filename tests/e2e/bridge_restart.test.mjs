// Requests that nobody waits for any more are never carried out: the real tool server (driven by the
// official MCP SDK) publishes delete_project and rename_project while the real application is
// stopped, the tool server is then killed outright or told to end, and the application, killed and
// started afterwards, leaves both projects as they were. Then one editor request that runs well
// past the tool server's 10 s liveness limit (a long clip's loudness read by ffmpeg): while one tool
// server waits on it, a second one keeps getting answers, the first one's own calls after it are
// answered too, the presence records never age past the limit, and the gain set is the one the
// sound asks for. Then the same request, with the application killed while it measures: the tool
// server answers that the application closed as soon as its process has gone, while the presence
// it left still looks fresh, and its next calls hear that it is not running. Last, an application
// stopped with a request waiting and then killed, and one its user closes while it carries out a
// request: each answer comes at once, and the application started again takes the next request.
// Then an application killed between answering open_project and showing the project: the answer
// says it closed while opening the project, not that the editor is still loading. Then an
// application held still (SIGSTOP) for longer than its presence lasts, once idle and once while it
// measures a clip: the answers say it is not responding, not that it closed, and once let go it
// answers again. Last, a user who took over before the application crashed: the pause it left no
// longer holds, and calls hear that Lumenquill is not running.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, watch } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';

import { press, projectFolders, sleep, startDesktop, waitFor, within, writeProjectFile } from './desktop.mjs';

const sdk = path.resolve(import.meta.dirname, '../../bench/mcp_baseline/node_modules/@modelcontextprotocol/sdk/dist/esm');
const { Client } = await import(pathToFileURL(path.join(sdk, 'client/index.js')).href);
const { StdioClientTransport } = await import(pathToFileURL(path.join(sdk, 'client/stdio.js')).href);

const NOT_RUNNING = 'Lumenquill is not running. Ask the user to open the Lumenquill app, then retry.';
const CLOSED_BEFORE_TAKING =
  'Lumenquill closed before it picked up the request, so nothing changed. Ask the user to open the Lumenquill app, then retry.';
const CLOSED_WHILE_OPENING = 'Lumenquill closed while opening the project, which is saved. Ask the user to open the Lumenquill app, then open it with open_project; do not make it again.';
const CLOSED_BEFORE_ANSWERING =
  'Lumenquill closed before it answered; it may have made part of the change or none of it. Once it is open again, check the ' +
  'result (get_timeline, get_transcript or the matching status tool) before retrying, so the same edit is not made twice.';

const NOT_RESPONDING =
  'Lumenquill is open but not responding, so the request was not sent and nothing changed. Ask the user to check Lumenquill (it may be busy or frozen), then retry.';
const NOT_RESPONDING_BEFORE_TAKING =
  'Lumenquill is open but stopped responding before it picked up the request, so nothing changed. Ask the user to check Lumenquill (it may be busy or frozen), then retry.';
const NOT_RESPONDING_BEFORE_ANSWERING =
  'Lumenquill took the request but stopped responding before it answered; it is still open and may have made part of the change or none of it. Once it ' +
  'responds again, check the result (get_timeline, get_transcript or the matching status tool) before retrying, so the same edit is not made twice.';
const PAUSE_TEXT =
  "The user took over Lumenquill. Stop now: make no more Lumenquill tool calls this turn. Tell the user you are paused and wait until they say to continue (they press Resume AI in Lumenquill's activity snackbar first). " +
  'Nothing from this refused call was done. A previously accepted step may have finished during takeover; check its result before repeating it.';

const PROJECTS = [
  { id: 'keep', name: 'Keep me' },
  { id: 'named', name: 'Keep this name' },
];

// Long enough that measuring its loudness outlasts the tool server's 10 s limit on a quiet machine
// too: ffmpeg reads it at 50 to 95 times its speed (900 s of it took 9.7 s on a fast machine).
const LONG_TAKE_SECONDS = 1800;

let desktop;
let app;
let page;
let projectsDir;
let mediaDir;
let bridge;
let server;

const appRequest = () => path.join(bridge, '_app.agent-request.json');
const projectName = (id) => JSON.parse(readFileSync(path.join(projectsDir, `${id}.json`), 'utf8')).name;
const exited = (child) => (child.exitCode !== null || child.signalCode !== null ? Promise.resolve() : new Promise((resolve) => child.once('exit', resolve)));

/** A tool server with a client session of its own, answered by the running application once. */
async function connectServer() {
  const transport = new StdioClientTransport({ command: server, args: [], env: desktop.env, stderr: 'ignore' });
  const client = new Client({ name: 'e2e-bridge-restart', version: '1.0' });
  await client.connect(transport);
  await waitFor('the application to answer', async () => (await client.callTool({ name: 'app_status', arguments: {} })).isError !== true, 30_000, 500);
  return { client, process: transport._process };
}

async function startApp() {
  app = await desktop.launch();
  page = await desktop.connect(app.port);
}

async function killApp() {
  process.kill(-app.child.pid, 'SIGKILL');
  await app.exited;
}

/** Waits until the application runs ffmpeg, which it does to measure a clip's sound for a request it took. */
function measurementUnderWay() {
  return waitFor('the measurement under way', () => {
    try {
      return execFileSync('pgrep', ['-P', String(app.child.pid), '-x', 'ffmpeg'], { encoding: 'utf8' }).trim() !== '' || undefined;
    } catch {
      return undefined;
    }
  }, 30_000, 50);
}

/**
 * Publishes `name` through the tool server while the application is stopped (it runs, so the tool
 * server sends, but takes nothing): once it waits in the folder, the call's outcome to come. The
 * caller ends the tool server, then the application.
 */
async function publishWhileStopped(client, name, args) {
  process.kill(-app.child.pid, 'SIGSTOP');
  const call = client.callTool({ name, arguments: args }).catch((error) => error);
  await waitFor(`${name} published`, () => existsSync(appRequest()), 8_000, 20);
  const request = JSON.parse(readFileSync(appRequest(), 'utf8'));
  assert.equal(request.command, name);
  assert.ok(Number.isFinite(request.sentAtMs) && request.expiresAtMs > request.sentAtMs, JSON.stringify(request));
  assert.match(request.senderSession, /^\d+-\d+\.json$/);
  return { outcome: call };
}

before(async () => {
  desktop = await startDesktop();
  ({ projectsDir, mediaDir } = projectFolders(desktop));
  for (const project of PROJECTS) writeProjectFile(projectsDir, { ...project, transcript: { kind: 'video', sources: [], clips: [] } });
  bridge = path.join(desktop.appDataDir, 'visual-agent');
  server = path.join(desktop.appDataDir, 'mcp', 'lumenquill-agent');
  await startApp();
  await waitFor('the installed tool server', () => existsSync(server) && existsSync(path.join(path.dirname(server), 'install.json')), 30_000);
});

after(async () => {
  await desktop?.stop();
});

test('a delete_project left by a killed tool server is not carried out by the next start', async () => {
  const { client, process: child } = await connectServer();
  await publishWhileStopped(client, 'delete_project', { projectId: 'keep' });
  // Killed outright: nothing of the tool server's runs to take the request back.
  child.kill('SIGKILL');
  await exited(child);
  await killApp();
  assert.ok(existsSync(appRequest()), 'the request waits in the bridge folder');

  await startApp();
  // The new application claims the request (it is gone from the folder); one request answered
  // after it means the loop is done with it, since it runs one request at a time.
  await waitFor('the request claimed', () => !existsSync(appRequest()), 20_000);
  const after = await connectServer();
  await after.client.close();
  assert.ok(existsSync(path.join(projectsDir, 'keep.json')), 'the project was deleted');
  const cards = await page.evaluate(`[...document.querySelectorAll('.lq-project-card .lq-project-name')].map((b) => b.textContent)`);
  assert.ok(cards.includes('Keep me'), JSON.stringify(cards));
  const results = readdirSync(bridge).filter((name) => name.endsWith('.agent-result.json'));
  assert.deepEqual(results, [], 'nobody waits for an answer');
});

test('a tool server told to end takes its published rename back before it goes', async () => {
  const { client, process: child } = await connectServer();
  const { outcome } = await publishWhileStopped(client, 'rename_project', { projectId: 'named', name: 'Renamed behind the back' });
  child.kill('SIGTERM');
  await exited(child);
  await killApp();
  assert.ok((await outcome) instanceof Error, 'the call ended without an answer');
  assert.deepEqual(readdirSync(bridge).filter((name) => name.includes('agent-request')), [], 'the request is still in the bridge folder');

  await startApp();
  const live = await connectServer();
  assert.equal(projectName('named'), 'Keep this name');

  // A request the application finds while its sender still waits is carried out as before.
  const renamed = await live.client.callTool({ name: 'rename_project', arguments: { projectId: 'named', name: 'Renamed on request' } });
  assert.notEqual(renamed.isError, true, JSON.stringify(renamed));
  assert.equal(projectName('named'), 'Renamed on request');
  await live.client.close();
});

const text = (result) => result.content?.find((c) => c.type === 'text')?.text ?? '';
const json = (result) => JSON.parse(text(result));

test('a clip measured for longer than the 10 s limit: both tool servers keep their answers during and after it, and the gain set is the true one', async (t) => {
  // A mono sine of amplitude 1/8 (ffmpeg's own) under a still test picture, its sound stored
  // losslessly. It is heard on both sides at its own level, so its true peak is 20·log10(1/8) dBTP
  // and its loudness that of the two channels' mean squares, -0.691 + 10·log10(2/128) LUFS (the
  // K-weighting leaves 440 Hz within a few hundredths of a dB).
  const footage = path.join(mediaDir, 'long take.mkv');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc=d=${LONG_TAKE_SECONDS}:r=1:s=160x90`,
    '-f', 'lavfi', '-i', `sine=f=440:d=${LONG_TAKE_SECONDS}:sample_rate=48000`, '-shortest',
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'flac', footage,
  ]);
  const truePeak = 20 * Math.log10(1 / 8);
  const loudness = -0.691 + 10 * Math.log10(2 / 128);
  const target = -16;
  const info = { duration: LONG_TAKE_SECONDS, hasVideo: true, hasAudio: true, width: 160, height: 90, frameRate: 1 };
  writeProjectFile(projectsDir, {
    id: 'long', name: 'Long take',
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: footage, proxyPath: footage, info }],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: LONG_TAKE_SECONDS, transcript: null, mask: null, trimmedGaps: [] }],
      cutIds: [],
      output: { width: 160, height: 90, fps: 25, quality: 'small' },
    },
  });
  const [waiting, other] = [await connectServer(), await connectServer()];
  const call = (client, name, args = {}) => client.callTool({ name, arguments: args }, undefined, { timeout: 300_000 });
  const opened = await call(waiting.client, 'open_project', { projectId: 'long' });
  assert.notEqual(opened.isError, true, text(opened));

  // The presence records as the tool server reads them, sampled all along: the oldest age seen.
  const oldest = { 'app-presence.json': 0, 'editor-presence.json': 0 };
  const sampling = setInterval(() => {
    for (const name of Object.keys(oldest)) {
      try {
        const { lastSeenMs } = JSON.parse(readFileSync(path.join(bridge, name), 'utf8'));
        oldest[name] = Math.max(oldest[name], Date.now() - lastSeenMs);
      } catch {
        oldest[name] = Infinity;
      }
    }
  }, 100);

  const refusals = [];
  const answered = (what, result) => {
    if (result.isError) refusals.push(`${what}: ${text(result)}`);
    return result;
  };
  try {
    // One request that holds the editor's loop while ffmpeg reads the whole clip. The calls sent to
    // the same tool server meanwhile queue behind it and are answered once it ends, as an
    // assistant's next calls would be.
    const since = Date.now();
    let ended = false;
    const measuring = call(waiting.client, 'normalize_clip_audio', { projectId: 'long', clipId: 'c1', mode: 'loudness', target })
      .then((result) => answered('normalize_clip_audio', result))
      .finally(() => (ended = true));
    const behind = Promise.all([
      call(waiting.client, 'app_status').then((r) => answered('app_status after it', r)),
      call(waiting.client, 'get_timeline', { projectId: 'long' }).then((r) => answered('get_timeline after it', r)),
    ]);
    // The second one asks the application's loop all the while, a few times a second as an
    // assistant would, and reads the editor's presence as every project command does before it
    // sends one.
    let asked = 0;
    while (!ended) {
      if (asked > 0) await sleep(250);
      answered('app_status beside it', await call(other.client, 'app_status'));
      const listed = json(answered('list_projects beside it', await call(other.client, 'list_projects')));
      if (!listed.find((p) => p.id === 'long')?.openInEditor) refusals.push(`list_projects beside it: the editor no longer shows the project (${ended ? 'after' : 'during'} the request)`);
      asked += 1;
    }
    const normalized = json(await measuring);
    const measuredMs = Date.now() - since;
    await behind;

    t.diagnostic(`measured in ${measuredMs} ms; the second tool server asked ${asked} times meanwhile; oldest presence ${JSON.stringify(oldest)} ms`);
    assert.deepEqual(refusals, []);
    // Else the case shows nothing: the limit was never passed.
    assert.ok(measuredMs > 10_000, `the request took only ${measuredMs} ms`);
    assert.ok(asked > 3, `the second tool server was answered only ${asked} times while it ran`);
    for (const [name, age] of Object.entries(oldest)) assert.ok(age < 10_000, `${name} was ${age} ms old`);

    assert.ok(Math.abs(normalized.measurement.truePeak - truePeak) < 0.2, JSON.stringify(normalized));
    assert.ok(Math.abs(normalized.measurement.integrated - loudness) < 0.3, JSON.stringify(normalized));
    const volume = 100 * 10 ** ((target - loudness) / 20);
    assert.ok(Math.abs(normalized.volume - volume) < 3, `volume ${normalized.volume} % for ${volume} %`);
    const saved = await waitFor('the gain in the project file', () => {
      const clip = JSON.parse(readFileSync(path.join(projectsDir, 'long.json'), 'utf8')).transcript.clips[0];
      return clip.volume !== undefined && clip;
    }, 15_000);
    assert.equal(saved.volume, normalized.volume);
  } finally {
    clearInterval(sampling);
    await waiting.client.close();
    await other.client.close();
  }
});

test('an application that crashes while it works on a request: the tool server says so within seconds, not at the request\'s deadline', async () => {
  // The long take of the case before: measuring it holds the request well past the moment of the crash.
  const { client } = await connectServer();
  try {
    const opened = await client.callTool({ name: 'open_project', arguments: { projectId: 'long' } }, undefined, { timeout: 60_000 });
    assert.notEqual(opened.isError, true, text(opened));
    const measuring = client.callTool({ name: 'normalize_clip_audio', arguments: { projectId: 'long', clipId: 'c1', mode: 'loudness', target: -16 } }, undefined, { timeout: 400_000 });
    // The editor took the request once ffmpeg reads the clip's sound for it.
    await measurementUnderWay();
    await killApp();
    // The presence the application left stays fresh for up to 10 s more; waiting for it to go stale
    // held the assistant for 20 s.
    const answer = await within(measuring, 6_000, () => assert.fail('no answer 6 s after the crash'));
    assert.ok(JSON.parse(readFileSync(path.join(bridge, 'app-presence.json'), 'utf8')).lastSeenMs > Date.now() - 10_000, 'the record left looks fresh still');
    assert.equal(answer.isError, true, text(answer));
    assert.equal(text(answer), CLOSED_BEFORE_ANSWERING);
    // Its next calls are told at once that Lumenquill is not there; a project's, that it is not open.
    const status = await client.callTool({ name: 'app_status', arguments: {} });
    assert.equal(text(status), NOT_RUNNING);
    const timeline = await client.callTool({ name: 'get_timeline', arguments: { projectId: 'long' } });
    assert.equal(text(timeline), 'Open the project "Long take" in Lumenquill first. This tool works through the open editor, and the project is not open there.');
    assert.deepEqual(readdirSync(bridge).filter((name) => name.includes('agent-request')), []);
  } finally {
    await client.close();
  }
});

test('an application stopped with a request waiting and then killed, and one closed while it opens a project: each answer comes at once, and the one started again takes the next request', async () => {
  await startApp();
  const { client } = await connectServer();
  const call = (name, args = {}) => client.callTool({ name, arguments: args }, undefined, { timeout: 120_000 });
  try {
    // Stopped, the application takes nothing; killed, it never will, and the request is taken back.
    process.kill(-app.child.pid, 'SIGSTOP');
    const status = call('app_status');
    await waitFor('app_status published', () => existsSync(appRequest()), 8_000, 20);
    await killApp();
    const untaken = await within(status, 6_000, () => assert.fail('no answer 6 s after the kill'));
    assert.equal(text(untaken), CLOSED_BEFORE_TAKING);
    assert.equal(existsSync(appRequest()), false);

    await startApp();
    await waitFor('the application started again to answer', async () => (await call('app_status')).isError !== true, 30_000, 500);
    const first = await call('open_project', { projectId: 'keep' });
    assert.notEqual(first.isError, true, text(first));

    // Opening another project moves the assistant's pointer across the window first, for about two
    // seconds: the user closes the window once the application has taken the request.
    let published = false;
    const watching = watch(bridge, (_event, name) => {
      if (name === '_app.agent-request.json') published = true;
    });
    let opening;
    try {
      opening = call('open_project', { projectId: 'named' });
      await waitFor('open_project taken', () => published && !existsSync(appRequest()), 15_000, 5);
    } finally {
      watching.close();
    }
    const window = await desktop.mainWindow();
    const quit = await desktop.closeWindow(window, 'the application to quit', () => app.child.exitCode !== null || app.child.signalCode !== null);
    assert.ok(quit);
    assert.equal(app.child.exitCode, 0);
    // Its presence went with the close; waiting for it to stay away held the assistant for 10 s.
    const closed = await within(opening, 6_000, () => assert.fail('no answer 6 s after the application quit'));
    assert.equal(text(closed), CLOSED_BEFORE_ANSWERING);
    assert.equal(text(await call('app_status')), NOT_RUNNING);
  } finally {
    await client.close();
  }
});

test('an application that crashes after answering open_project, before its editor shows the project: the answer says it closed', async () => {
  await startApp();
  const { client } = await connectServer();
  const call = (name, args = {}) => client.callTool({ name, arguments: args }, undefined, { timeout: 120_000 });
  try {
    // Held still the moment its answer lands, before its editor can name the project.
    let stopped = false;
    const watching = watch(bridge, (_event, name) => {
      if (name?.startsWith('_app.') && name.endsWith('.agent-result.json') && !stopped) {
        stopped = true;
        process.kill(-app.child.pid, 'SIGSTOP');
      }
    });
    let opening;
    try {
      opening = call('open_project', { projectId: 'keep' });
      await waitFor('the answer to open_project', () => stopped, 30_000, 5);
    } finally {
      watching.close();
    }
    const presence = path.join(bridge, 'editor-presence.json');
    const shown = existsSync(presence) && JSON.parse(readFileSync(presence, 'utf8')).projectId;
    assert.notEqual(shown, 'keep', 'the editor showed the project before the application was stopped');
    await killApp();
    const answer = await within(opening, 6_000, () => assert.fail('no answer 6 s after the crash'));
    assert.notEqual(answer.isError, true, text(answer));
    const opened = json(answer);
    assert.equal(opened.projectId, 'keep');
    assert.equal(opened.editorReady, false);
    assert.equal(opened.note, CLOSED_WHILE_OPENING);
    assert.equal(text(await call('app_status')), NOT_RUNNING);
  } finally {
    await client.close();
  }
});

/** Whether the application's and its editor's presence are fresh again, as the tool server judges them. */
const presenceFresh = () =>
  ['app-presence.json', 'editor-presence.json'].every((name) => {
    try {
      return Date.now() - JSON.parse(readFileSync(path.join(bridge, name), 'utf8')).lastSeenMs < 5_000;
    } catch {
      return false;
    }
  });

test('an application frozen past its presence is reported not responding, not closed, and answers again once it goes on', async () => {
  await startApp();
  const { client } = await connectServer();
  const call = (name, args = {}) => client.callTool({ name, arguments: args }, undefined, { timeout: 400_000 });
  let frozen = false;
  try {
    const opened = await call('open_project', { projectId: 'long' });
    assert.notEqual(opened.isError, true, text(opened));
    assert.equal(json(opened).editorReady, true, text(opened));

    // Held still while idle: the request is never taken, and it is taken back. Its 30 s outlast
    // the presence (at most 10 s old, and then 10 s away); a call with less time is answered at its
    // deadline that nothing was picked up.
    process.kill(-app.child.pid, 'SIGSTOP');
    frozen = true;
    const since = Date.now();
    const untaken = await call('get_caption_sources', { projectId: 'long' });
    assert.equal(text(untaken), NOT_RESPONDING_BEFORE_TAKING, `after ${Date.now() - since} ms`);
    assert.equal(app.child.exitCode, null);
    // Later calls hear the same at once, a project's too, and nothing is sent.
    assert.equal(text(await call('app_status')), NOT_RESPONDING);
    assert.equal(text(await call('get_timeline', { projectId: 'long' })), NOT_RESPONDING);
    assert.deepEqual(readdirSync(bridge).filter((name) => name.includes('agent-request')), []);
    process.kill(-app.child.pid, 'SIGCONT');
    frozen = false;
    await waitFor('the presence fresh again', presenceFresh, 15_000, 50);
    const status = await call('app_status');
    assert.notEqual(status.isError, true, text(status));
    const timeline = await call('get_timeline', { projectId: 'long' });
    assert.notEqual(timeline.isError, true, text(timeline));

    // Held still while ffmpeg measures the clip for a request it took; let go, it finishes it.
    const measuring = call('normalize_clip_audio', { projectId: 'long', clipId: 'c1', mode: 'loudness', target: -20 });
    await measurementUnderWay();
    process.kill(-app.child.pid, 'SIGSTOP');
    frozen = true;
    const taken = await measuring;
    assert.equal(text(taken), NOT_RESPONDING_BEFORE_ANSWERING);
    assert.equal(app.child.exitCode, null);
    process.kill(-app.child.pid, 'SIGCONT');
    frozen = false;
    await waitFor('the presence fresh again', presenceFresh, 15_000, 50);
    const again = await call('app_status');
    assert.notEqual(again.isError, true, text(again));
    // The measurement it took goes on to its end: the gain for -20 LUFS (the case before set the
    // one for -16) lands in the project file. The clip's loudness is -0.691 + 10·log10(2/128) LUFS.
    const volume = 100 * 10 ** ((-20 - (-0.691 + 10 * Math.log10(2 / 128))) / 20);
    const saved = await waitFor('the new gain in the project file', () => {
      const clip = JSON.parse(readFileSync(path.join(projectsDir, 'long.json'), 'utf8')).transcript.clips[0];
      return clip.volume < 100 && clip.volume;
    }, 120_000, 250);
    assert.ok(Math.abs(saved - volume) < 3, `volume ${saved} % for ${volume} %`);
  } finally {
    // A stopped application left behind holds every later case, and the desktop's end.
    if (frozen) process.kill(-app.child.pid, 'SIGCONT');
    await client.close();
  }
});

test('a user who took over before the application crashed: the pause it left no longer holds and calls hear that Lumenquill is not running', async () => {
  const { client } = await connectServer();
  const call = (name, args = {}) => client.callTool({ name, arguments: args }, undefined, { timeout: 120_000 });
  try {
    // The assistant's turn under way puts the card with its Take over button on the window.
    await call('record_turn_state', { sessionId: 'crash', state: 'working' });
    await press(page, 'the Take over button', 'aside.agentStatus button', 'Take over');
    const pauseFile = path.join(bridge, 'agent-paused.json');
    await waitFor('the pause file', () => existsSync(pauseFile));
    const pause = JSON.parse(readFileSync(pauseFile, 'utf8'));
    assert.equal(pause.processId, app.child.pid, JSON.stringify(pause));
    assert.equal(text(await call('app_status')), PAUSE_TEXT);

    await killApp();
    assert.ok(existsSync(pauseFile), 'the crash took the pause file away');
    assert.equal(text(await call('app_status')), NOT_RUNNING);
    assert.equal(text(await call('get_timeline', { projectId: 'keep' })),
      'Open the project "Keep me" in Lumenquill first. This tool works through the open editor, and the project is not open there.');

    await startApp();
    await waitFor('the application started again to answer', async () => (await call('app_status')).isError !== true, 30_000, 500);
    assert.equal(existsSync(pauseFile), false);
  } finally {
    await client.close();
  }
});
