// The assistant link end to end: the real application installs the real tool server into its data
// folder at start-up, an MCP client (the official SDK) starts that installed copy over stdio, and
// the application shows the connected client, answers its application-level requests through the
// bridge files, lets the user take over, and answers the editor's requests for the open project
// with the revision guard. Last, a copy of the application shipped with a broken tool server
// reports it in its self-check.

import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';

import { appPath, chooseMenuItem, invokeIn, makeTestVideo, makeToneWithSilence, openMenu, press, pressKey, projectFolders, recordEvents, sleep, startDesktop, waitFor, writeProjectFile } from './desktop.mjs';

const sdk = path.resolve(import.meta.dirname, '../../bench/mcp_baseline/node_modules/@modelcontextprotocol/sdk/dist/esm');
const { Client } = await import(pathToFileURL(path.join(sdk, 'client/index.js')).href);
const { StdioClientTransport } = await import(pathToFileURL(path.join(sdk, 'client/stdio.js')).href);

const PAUSE_TEXT =
  'The user took over Lumenquill. Stop now: make no more Lumenquill tool calls this turn. Tell ' +
  "the user you are paused and wait until they say to continue (they press Resume AI in " +
  "Lumenquill's activity snackbar first). Nothing from this refused call was done. A previously " +
  'accepted step may have finished during takeover; check its result before repeating it.';

const STALE_REVISION =
  'The project changed in Lumenquill since you last read it (the user edited it, or a transcription finished), so ' +
  'nothing was done. Read it again (get_timeline, or get_transcript / find_silences for those tools) and re-plan ' +
  'this step against what is there now.';

const NOTHING_CHANGED =
  'Nothing changed: there is nothing to do there (for example, no clip at that time, a clip already at that position, or nothing left to undo).';

let desktop;
let app;
let page;
let client;
let bridge;
let installed;
let mediaFolder;
/** The words of the transcribed project "talk": word i is spoken from 0.5 + i s for 0.4 s of a 10-second clip. */
const TALK = ['Hello', 'world.', 'This', 'is', 'um', 'um', 'the', 'first', 'take.'];
const TALK_AT = (i) => 0.5 + i;
const TALK_WORD = 0.4;
/** A saved project that is not open, made by the requests test. */
let tripId;

const shipped = () => path.join(path.dirname(appPath), 'lumenquill-agent');
const readJson = (file) => JSON.parse(readFileSync(file, 'utf8'));
const text = (result) => result.content.find((c) => c.type === 'text')?.text ?? '';

/** Drops one request file into the bridge folder as the tool server does, and waits for its result. */
async function bridgeRequest(name, resultName, request) {
  const published = path.join(bridge, name);
  // The application makes the bridge folder when its request loop starts, which can trail the window.
  await waitFor('the bridge folder', () => existsSync(bridge), 15_000);
  await waitFor(`the ${name} slot to be free`, () => !existsSync(published));
  writeFileSync(`${published}.part`, typeof request === 'string' ? request : JSON.stringify(request));
  renameSync(`${published}.part`, published);
  await waitFor('the request to be claimed', () => !existsSync(published), 15_000);
  // A request without a usable id is claimed but never answered.
  if (typeof request === 'string' || !/^[a-zA-Z0-9_-]{1,80}$/.test(request.requestId ?? '')) return null;
  const result = path.join(bridge, resultName);
  const answer = await waitFor(`the result of ${request.requestId}`, () => existsSync(result) && readJson(result), 15_000);
  rmSync(result);
  return answer;
}

const appRequest = (request) => bridgeRequest('_app.agent-request.json', `_app.${request.requestId}.agent-result.json`, request);

const cardText = () =>
  page.evaluate(`document.querySelector('aside.agentStatus')?.innerText.replace(/\\s+/g, ' ').trim() ?? null`);

before(async () => {
  desktop = await startDesktop();
  // A project with two clips of a real video, for the editor's requests.
  const { projectsDir, mediaDir } = projectFolders(desktop);
  const videoPath = path.join(mediaDir, 'walk.mp4');
  makeTestVideo(videoPath, 2);
  const info = { duration: 2, hasVideo: true, hasAudio: true, width: 320, height: 180, frameRate: 25 };
  writeProjectFile(projectsDir, {
    id: 'walk',
    name: 'Walk talk',
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: videoPath, proxyPath: videoPath, info }],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: 2 }, { id: 'c2', sourceId: 's1', in: 0, out: 1 }],
      output: {},
    },
  });
  mediaFolder = mediaDir;
  const talkPath = path.join(mediaDir, 'talk.mp4');
  makeTestVideo(talkPath, 10);
  writeProjectFile(projectsDir, {
    id: 'talk',
    name: 'Talk',
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: talkPath, proxyPath: talkPath, info: { ...info, duration: 10 } }],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: 10, transcript: null, mask: null, trimmedGaps: [] }],
      projectTranscript: {
        words: TALK.map((word, i) => ({ id: `w${i}`, text: word, sourceId: 's1', sourceStart: TALK_AT(i), sourceEnd: TALK_AT(i) + TALK_WORD, originClipId: 'c1' })),
      },
      cutIds: [],
      output: { width: 320, height: 180, fps: 25, quality: 'small' },
    },
  });
  // Tone, two seconds of silence, tone: the silence tool finds one silence from 2 s.
  const quietPath = path.join(mediaDir, 'quiet.mp4');
  makeToneWithSilence(quietPath);
  writeProjectFile(projectsDir, {
    id: 'quiet',
    name: 'Quiet',
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: quietPath, proxyPath: quietPath, info: { ...info, duration: 6 } }],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: 6 }],
      output: {},
    },
  });
  app = await desktop.launch();
  page = await desktop.connect(app.port);
  bridge = path.join(desktop.appDataDir, 'visual-agent');
  installed = path.join(desktop.appDataDir, 'mcp', 'lumenquill-agent');
});

after(async () => {
  await client?.close().catch(() => undefined);
  await desktop?.stop();
});

test('start-up installs the shipped tool server into the data folder', async () => {
  await waitFor('the installed tool server', () => existsSync(installed) && existsSync(path.join(path.dirname(installed), 'install.json')));
  assert.ok(readFileSync(installed).equals(readFileSync(shipped())));
  assert.deepEqual(readJson(path.join(path.dirname(installed), 'install.json')), { sidecarDir: path.dirname(shipped()) });
  assert.deepEqual(await invokeIn(page, 'agent_mcp_path'), { ok: true, value: installed });
  // The self-check runs the installed copy as the check client, which leaves no lease behind.
  assert.deepEqual(await invokeIn(page, 'agent_mcp_check'), { ok: true, value: null });
  assert.deepEqual(readdirSync(path.join(desktop.appDataDir, 'agent-sessions')), []);
});

test('application requests through the bridge files', async () => {
  // The core tells the pages of each request published in the bridge folder, so their loops take
  // it at once; the staging and result files around it are not news.
  const arrivals = await recordEvents(page, ['visual-agent://arrival']);
  const created = await appRequest({ version: 1, requestId: 'c1', command: 'create_project', name: '  Trip  ' });
  assert.equal(created.ok, true, created.message);
  const heard = await waitFor('the arrival heard', async () => {
    const events = await arrivals('visual-agent://arrival');
    return events.length > 0 && events;
  });
  assert.deepEqual(heard, [{ name: '_app.agent-request.json' }]);
  assert.equal(created.message, 'Created and opened "Trip".');
  tripId = created.data.projectId;
  const second = await appRequest({ version: 1, requestId: 'c2', command: 'create_project', name: 'Other' });
  const otherId = second.data.projectId;

  const cases = [
    [{ version: 1, requestId: 'r1', command: 'app_status' },
      { requestId: 'r1', ok: true, data: { view: 'editor', openProject: { id: otherId, name: 'Other' }, projects: 5, transcriptionMethod: 'local', transcriptionMethodName: 'free transcription on this computer' } }],
    [{ version: 1, requestId: 'r2', command: 'rename_project', projectId: otherId, name: 'trip' },
      { requestId: 'r2', ok: true, message: 'Renamed to "trip 2".', data: { name: 'trip 2' } }],
    [{ version: 1, requestId: 'r3', command: 'open_project', projectId: tripId },
      { requestId: 'r3', ok: true, message: 'Opened "Trip".', data: { projectId: tripId, name: 'Trip' } }],
    [{ version: 1, requestId: 'r4', command: 'open_project', projectId: 'gone' },
      { requestId: 'r4', ok: false, message: 'No project gone. Read the ids with list_projects.' }],
    [{ version: 1, requestId: 'r5', command: 'open_project' },
      { requestId: 'r5', ok: false, message: 'projectId is required (from list_projects).' }],
    [{ version: 2, requestId: 'r6', command: 'app_status' },
      { requestId: 'r6', ok: false, message: 'Unsupported app request format.' }],
    [{ version: 1, requestId: 'r7', command: 'set_app_setting', key: 'password', value: 1 },
      { requestId: 'r7', ok: false, message: 'Unsupported app setting key.' }],
    [{ version: 1, requestId: 'r8', command: 'app_window_control', action: 'minimize', enabled: true },
      { requestId: 'r8', ok: false, message: 'enabled is required only for set_fullscreen.' }],
    [{ version: 1, requestId: 'r9', command: 'format_disk' },
      { requestId: 'r9', ok: false, message: 'Unknown command format_disk. Update Lumenquill.' }],
    [{ version: 1, requestId: 'r10', command: 'close_project' },
      { requestId: 'r10', ok: true, message: 'Back on the Projects page.' }],
    [{ version: 1, requestId: 'r11', command: 'app_status' },
      { requestId: 'r11', ok: true, data: { view: 'projects', openProject: null, projects: 5, transcriptionMethod: 'local', transcriptionMethodName: 'free transcription on this computer' } }],
  ];
  for (const [request, expected] of cases) assert.deepEqual(await appRequest(request), expected, request.requestId);
  // The status names the method the user chose in the settings.
  await page.evaluate(`localStorage.setItem('ve_transcription_provider', 'scribe'), true`);
  const chosen = await appRequest({ version: 1, requestId: 'r12', command: 'app_status' });
  assert.deepEqual([chosen.data.transcriptionMethod, chosen.data.transcriptionMethodName], ['scribe', 'ElevenLabs Scribe']);
  await page.evaluate(`localStorage.removeItem('ve_transcription_provider'), true`);

  // Project folders, kept in the projects folder's "folders.data".
  const folder = await appRequest({ version: 1, requestId: 'f1', command: 'create_project_folder', name: 'Trips' });
  assert.equal(folder.message, 'Created folder "Trips".');
  const folderId = folder.data.folders[0].id;
  assert.match(folderId, /^folder-[0-9a-f-]{36}$/);
  assert.deepEqual(await appRequest({ version: 1, requestId: 'f2', command: 'create_project_folder', name: ' TRIPS ' }),
    { requestId: 'f2', ok: false, message: 'A folder with this name already exists. Choose a different name.' });
  assert.deepEqual(await appRequest({ version: 1, requestId: 'f3', command: 'assign_projects_to_folder', projectIds: [tripId, tripId], folderId }),
    { requestId: 'f3', ok: true, message: 'Moved projects into the folder.', data: { version: 1, folders: [{ id: folderId, name: 'Trips' }], assignments: { [tripId]: folderId } } });
  assert.deepEqual(await appRequest({ version: 1, requestId: 'f4', command: 'assign_projects_to_folder', projectIds: ['gone'], folderId }),
    { requestId: 'f4', ok: false, message: 'No project gone. Read the ids with list_projects.' });
  assert.deepEqual(await appRequest({ version: 1, requestId: 'f5', command: 'delete_project_folder', folderId }),
    { requestId: 'f5', ok: true, message: 'Deleted the project folder. Its projects remain in the project list.', data: { version: 1, folders: [], assignments: {} } });
  assert.deepEqual(await appRequest({ version: 1, requestId: 'f6', command: 'rename_project_folder', folderId, name: 'x' }),
    { requestId: 'f6', ok: false, message: 'No folder with that id. Read list_project_folders first.' });

  // The other commands of the channel, each with its answer or its refusal.
  const noProject = 'Open a project first; voiceover is recorded at the open project playhead.';
  const features = [
    [{ command: 'set_transcription_method', method: 'gemini' },
      { ok: true, message: 'Transcription now uses Google Gemini. Its API key (if it needs one) is set by the user in settings.' }],
    [{ command: 'set_transcription_method', method: 'whisper' }, { ok: false, message: 'method must be one of local, gemini, scribe, mai.' }],
    [{ command: 'set_app_setting', key: 'transcriptionMethod', value: 'local' }, { ok: true, message: 'Updated transcriptionMethod.' }],
    [{ command: 'set_app_setting', key: 'transcriptionMethod', value: 'cloud' },
      { ok: false, message: 'transcriptionMethod must be local, gemini, scribe, or mai.' }],
    [{ command: 'set_app_setting', key: 'theme', value: 'light' }, { ok: true, message: 'Updated theme.' }],
    [{ command: 'set_app_setting', key: 'theme', value: 'blue' }, { ok: false, message: 'theme must be light, dark, or system.' }],
    [{ command: 'set_app_setting', key: 'locale', value: 'xx' }, { ok: false, message: 'locale must be a supported language code or system.' }],
    [{ command: 'set_app_setting', key: 'detachVideoAudio', value: 'yes' }, { ok: false, message: 'detachVideoAudio must be a boolean.' }],
    [{ command: 'set_app_setting', key: 'playheadSnapToClips', value: true }, { ok: true, message: 'Updated playheadSnapToClips.' }],
    [{ command: 'set_app_setting', key: 'projectDefaults', value: { width: 1281, height: 720, fps: 30 } },
      { ok: false, message: 'width must be an even integer from 2 to 16384.' }],
    [{ command: 'set_app_setting', key: 'projectDefaults', value: { width: 1280, height: 720, fps: 30, depth: 8 } },
      { ok: false, message: 'projectDefaults must contain only width, height and fps.' }],
    [{ command: 'set_app_setting', key: 'projectDefaults', value: { width: 1280, height: 720, fps: 500 } },
      { ok: false, message: 'fps must be a finite number from 1 to 480.' }],
    [{ command: 'set_app_setting', key: 'projectDefaults', value: { width: 1280, height: 720, fps: 25 } }, { ok: true, message: 'Updated projectDefaults.' }],
    [{ command: 'set_app_setting', key: 'frameExport', value: { format: 'gif', folder: null } },
      { ok: false, message: 'frameExport requires format png or jpg and an absolute folder path or null.' }],
    [{ command: 'set_app_setting', key: 'frameExport', value: { format: 'jpg' } }, { ok: false, message: 'frameExport must be {format, folder}.' }],
    [{ command: 'set_app_setting', key: 'frameExport', value: { format: 'jpg', folder: '/tmp/frames' } }, { ok: true, message: 'Updated frameExport.' }],
    [{ command: 'set_app_setting', key: 'keyboardShortcut', value: { commandId: 'nope', bindings: [] } },
      { ok: false, message: 'Unknown keyboard command id. Read keyboardShortcuts from get_app_settings.' }],
    [{ command: 'set_app_setting', key: 'keyboardShortcut', value: { commandId: 'export', bindings: ['Ctrl+Z'] } },
      { ok: false, message: 'Shortcut conflicts with: Undo.' }],
    [{ command: 'set_app_setting', key: 'keyboardShortcut', value: { commandId: 'export', bindings: ['Ctrl+'] } },
      { ok: false, message: 'A shortcut string could not be parsed.' }],
    [{ command: 'set_app_setting', key: 'keyboardShortcut', value: { commandId: 'export', bindings: ['Ctrl+Shift+Y'] } },
      { ok: true, message: 'Updated keyboardShortcut.' }],
    [{ command: 'set_app_setting', key: 'resetKeyboardShortcuts', value: 'zzz' },
      { ok: false, message: 'resetKeyboardShortcuts must be a command id from get_app_settings or "all".' }],
    [{ command: 'set_app_setting', key: 'resetAllSettings', value: false }, { ok: false, message: 'resetAllSettings takes true.' }],
    [{ command: 'set_app_setting', key: 'cameraOnlyRecording', value: { mirror: 'no' } },
      { ok: false, message: 'Invalid value for camera-only setting mirror.' }],
    [{ command: 'set_app_setting', key: 'cameraOnlyRecording', value: { zoom: 2 } }, { ok: false, message: 'Unknown camera-only setting: zoom.' }],
    [{ command: 'set_app_setting', key: 'cameraOnlyRecording', value: { mirror: false, countdownSeconds: 0 } },
      { ok: true, message: 'Updated cameraOnlyRecording.' }],
    [{ command: 'set_app_setting', key: 'theme' }, { ok: false, message: 'value is required.' }],
    [{ command: 'app_update_control', action: 'install' },
      { ok: false, message: 'There is no app update ready to install. Check for updates first.' }],
    [{ command: 'app_update_control', action: 'reboot' }, { ok: false, message: 'App update action must be status, check or install.' }],
    [{ command: 'cancel_local_model_download' }, { ok: false, message: 'No local model download is running.' }],
    [{ command: 'project_package_status' }, { ok: true, data: { state: 'idle' } }],
    [{ command: 'cancel_project_package' }, { ok: false, message: 'No project package operation is running.' }],
    [{ command: 'export_project_package', projectId: tripId, path: 'trip.lumenquill', kind: 'complete' },
      { ok: false, message: 'path must be an absolute destination path.' }],
    [{ command: 'export_project_package', projectId: tripId, path: '/tmp/trip.lumenquill', kind: 'zip' },
      { ok: false, message: 'kind must be complete or project-only.' }],
    [{ command: 'export_project_package', projectId: 'gone', path: '/tmp/trip.lumenquill', kind: 'complete' },
      { ok: false, message: 'No project gone. Read the ids with list_projects.' }],
    [{ command: 'import_project_package', path: 'trip.lumenquill' }, { ok: false, message: 'path must be an absolute .lumenquill package path.' }],
    [{ command: 'app_window_control', action: 'open_settings', section: 'editing' }, { ok: true, message: 'Opened settings.' }],
    [{ command: 'app_window_control', action: 'close_dialogs' }, { ok: true, message: 'Closed app dialogs.' }],
    [{ command: 'app_window_control', action: 'open_settings', section: 'colours' },
      { ok: false, message: 'section is supported only for open_settings and must be a Settings section.' }],
    [{ command: 'app_window_control', action: 'open_help_link' },
      { ok: false, message: 'target is required only for open_help_link and must be a supported help link.' }],
    [{ command: 'app_window_control', action: 'dance' }, { ok: false, message: 'Unsupported app window action.' }],
    [{ command: 'transcribe_files', files: [] }, { ok: false, message: 'runId is required.' }],
    [{ command: 'transcribe_files', runId: 'run1', files: [] }, { ok: false, message: 'files must list 1 to 300 probed video files.' }],
    [{ command: 'files_transcription_status' }, { ok: true, data: { runId: null, status: 'idle', fraction: 0, detail: '' } }],
    // The local model is not installed on this desktop.
    [{ command: 'transcribe_files', runId: 'run1', files: [{ file: 'walk.mp4', path: '/tmp/walk.mp4', sizeBytes: 10, durationSec: 2, hasAudio: true }] },
      { ok: false, message: "The local transcription model is not installed. Ask the user to install it from Lumenquill's transcription settings, or to choose another method there." }],
    // The projects page is shown: a voiceover needs a project's timeline.
    [{ command: 'open_voiceover' }, { ok: false, message: noProject }],
    [{ command: 'recorder_control', action: 'dance' }, { ok: false, message: 'Unsupported recorder action.' }],
    [{ command: 'voiceover_control', action: 'status' }, { ok: false, message: noProject }],
    [{ command: 'camera_record_control', action: 'film' }, { ok: false, message: 'Unsupported camera-only recorder action.' }],
  ];
  let n = 0;
  for (const [command, expected] of features) {
    const requestId = `s${++n}`;
    assert.deepEqual(await appRequest({ version: 1, requestId, ...command }), { requestId, ...expected }, JSON.stringify(command));
  }
  assert.equal(await page.evaluate(`document.documentElement.getAttribute('data-theme')`), 'light');
  const settings = await appRequest({ version: 1, requestId: 'st1', command: 'get_app_settings' });
  assert.equal(settings.ok, true);
  assert.deepEqual(
    [settings.data.theme, settings.data.transcriptionMethod, settings.data.playheadSnapToClips, settings.data.projectDefaults, settings.data.frameExport],
    ['light', 'local', true, { width: 1280, height: 720, fps: 25 }, { format: 'jpg', folder: '/tmp/frames' }],
  );
  // The recording settings are read from the records the recorder pages keep.
  assert.deepEqual([settings.data.cameraOnlyRecording.mirror, settings.data.cameraOnlyRecording.countdownSeconds], [false, 0]);
  assert.equal(typeof settings.data.recorder.captureMode, 'string');
  assert.ok(Array.isArray(settings.data.recentRecordings));
  const exportKeys = settings.data.keyboardShortcuts.find((k) => k.commandId === 'export');
  assert.deepEqual(exportKeys, { commandId: 'export', title: 'Export', bindings: [{ mod: true, alt: false, shift: true, key: 'y' }] });
  assert.ok(settings.data.supportedLocales.some((l) => l.code === 'de'));
  assert.doesNotMatch(JSON.stringify(settings.data), /apiKey|secret|password/i);
  const model = await appRequest({ version: 1, requestId: 'st2', command: 'local_model_status' });
  assert.equal(model.ok, true);
  assert.equal(model.data.downloading, false);
  assert.equal(typeof model.data.state, 'string');
  const update = await appRequest({ version: 1, requestId: 'st3', command: 'app_update_control', action: 'status' });
  assert.deepEqual([update.ok, update.message, typeof update.data.kind], [true, 'Read app update status.', 'string']);
  for (const [requestId, key, value] of [['st4', 'theme', 'dark'], ['st5', 'resetKeyboardShortcuts', 'all'], ['st6', 'playheadSnapToClips', false]])
    assert.equal((await appRequest({ version: 1, requestId, command: 'set_app_setting', key, value })).ok, true, key);

  // A project package out and back in: the job answers at once and its status follows it.
  const packageFile = path.join(desktop.root, 'trip.lumenquill');
  const jobEnd = async (id) =>
    waitFor('the package job to end', async () => {
      const status = await appRequest({ version: 1, requestId: `ps${Date.now()}`, command: 'project_package_status' });
      return status.data.id === id && status.data.state !== 'running' && status.data;
    }, 60_000, 500);
  const exported = await appRequest({ version: 1, requestId: 'pk1', command: 'export_project_package', projectId: tripId, path: packageFile, kind: 'complete' });
  assert.equal(exported.message, 'Project package export started. Poll project_package_status for progress.');
  assert.deepEqual((await jobEnd(exported.data.jobId)).state, 'complete');
  assert.ok(existsSync(packageFile));
  // An assistant's export never replaces a file.
  const again = await appRequest({ version: 1, requestId: 'pk2', command: 'export_project_package', projectId: tripId, path: packageFile, kind: 'project-only' });
  assert.equal((await jobEnd(again.data.jobId)).state, 'failed');
  const imported = await appRequest({ version: 1, requestId: 'pk3', command: 'import_project_package', path: packageFile });
  assert.equal(imported.message, 'Project package import started. Poll project_package_status for progress.');
  const importEnd = await jobEnd(imported.data.jobId);
  assert.deepEqual([importEnd.mode, importEnd.state], ['import', 'complete']);
  assert.match(importEnd.message, /^Imported Trip/);

  // Requests the loop cannot answer: no valid id gets no result; text that is not JSON is set aside.
  await appRequest({ version: 1, requestId: 'bad id!', command: 'app_status' });
  await appRequest('{not json');
  // The claimed text is set aside once the loop has read it.
  const left = await waitFor('the claimed text to be set aside', () => {
    const names = readdirSync(bridge).filter((name) => name.startsWith('_app.'));
    return names.every((name) => !name.endsWith('.processing')) && names;
  });
  assert.equal(left.length, 1, left.join(', '));
  assert.match(left[0], /^_app\.agent-request\.json\.invalid-\d+-[0-9a-f-]{36}\.json$/);
  rmSync(path.join(bridge, left[0]));
  assert.ok(readJson(path.join(bridge, 'app-presence.json')).lastSeenMs > Date.now() - 10_000);
});

test('a connected assistant is shown with its tool and busy state, and the user can take over', async () => {
  client = new Client({ name: 'e2e-client', version: '1.0' });
  await client.connect(new StdioClientTransport({ command: installed, args: [], env: desktop.env, stderr: 'ignore' }));
  const status = await client.callTool({ name: 'app_status', arguments: {} });
  assert.notEqual(status.isError, true, text(status));

  const sessions = await waitFor('the client among the sessions', async () => {
    const answer = await invokeIn(page, 'agent_mcp_sessions');
    return answer.ok && answer.value.find((s) => s.clientName === 'e2e-client');
  });
  assert.deepEqual({ ...sessions, clientVersion: sessions.clientVersion }, {
    clientName: 'e2e-client', clientVersion: '1.0', count: 1, working: true, busy: false, turnActive: false, tool: 'app_status',
  });
  await waitFor('the card between actions', async () => {
    const card = await cardText();
    return card?.includes('Between actions') && card.includes('Last action: Checking Lumenquill') && card.includes('e2e-client');
  });

  // A call the editor has to answer keeps the client busy: with no project open in the editor,
  // this test's presence record names a saved project, and the test answers the published request
  // itself once it has seen the busy state.
  await appRequest({ version: 1, requestId: 'p1', command: 'close_project' });
  await waitFor('the editor to let go of its presence', () => !existsSync(path.join(bridge, 'editor-presence.json')));
  const projectId = tripId;
  const presence = () =>
    writeFileSync(path.join(bridge, 'editor-presence.json'), JSON.stringify({ projectId, lastSeenMs: Date.now() }));
  presence();
  const keepFresh = setInterval(presence, 2_000);
  try {
    const reading = client.callTool({ name: 'get_timeline', arguments: { projectId } }, undefined, { timeout: 120_000 });
    const requestFile = path.join(bridge, `${projectId}.agent-request.json`);
    const request = await waitFor('the editor request', () => existsSync(requestFile) && readJson(requestFile), 20_000);
    await waitFor('the card busy with the tool', async () => {
      const card = await cardText();
      return card?.startsWith('AI is using Lumenquill') && card.includes('Reading the timeline…');
    });
    const busy = await invokeIn(page, 'agent_mcp_sessions');
    assert.equal(busy.value[0].busy, true);
    assert.equal(busy.value[0].tool, 'get_timeline');

    // The window is locked for the assistant: a real click on the title bar's Help menu does nothing.
    await press(page, 'the Help menu trigger', '[data-menu-trigger="help"]');
    await sleep(500);
    assert.equal(await page.evaluate(`document.querySelector('[data-menu-id]') === null`), true);

    await press(page, 'the Take over button', 'aside.agentStatus button', 'Take over');
    await waitFor('the pause file', () => existsSync(path.join(bridge, 'agent-paused.json')));
    // While the call still runs the card says it is finishing the step.
    assert.match(await cardText(), /Finishing the current step…/);

    rmSync(requestFile);
    writeFileSync(path.join(bridge, `${projectId}.${request.requestId}.agent-result.json`),
      JSON.stringify({ requestId: request.requestId, ok: true, data: { clips: [] }, revision: 'r' }));
    await reading;
  } finally {
    clearInterval(keepFresh);
    rmSync(path.join(bridge, 'editor-presence.json'), { force: true });
  }

  const refused = await client.callTool({ name: 'app_status', arguments: {} });
  assert.equal(refused.isError, true);
  assert.equal(text(refused), PAUSE_TEXT);
  await waitFor('the card in the user\'s hands', async () => (await cardText())?.startsWith('You’re in control'));
  // The self-check meets the same refusal while the user is in control.
  assert.deepEqual(await invokeIn(page, 'agent_mcp_check'), { ok: false, error: 'MCP project read failed' });

  await press(page, 'the Resume AI button', 'aside.agentStatus button', 'Resume AI');
  await waitFor('the pause file to go', () => !existsSync(path.join(bridge, 'agent-paused.json')));
  const resumed = await client.callTool({ name: 'app_status', arguments: {} });
  assert.notEqual(resumed.isError, true, text(resumed));
});

test('the connect dialog lists the client and gives the setup prompt for the installed path', async () => {
  // The window takes input again once the assistant's last call is 15 seconds old.
  await waitFor('the assistant to stop working', async () => (await cardText()) === null, 40_000);
  await openMenu(page, 'help');
  await chooseMenuItem(page, 'connect-ai');
  const dialog = await waitFor('the connect dialog with its prompt', () =>
    page.evaluate(`(() => {
      const d = document.querySelector('.connectAi');
      const prompt = d?.querySelector('.connectAi__promptText')?.textContent;
      const rows = [...(d?.querySelectorAll('.agentSessions__row') ?? [])].map((r) => r.textContent.trim());
      return prompt && rows.length > 0 ? { prompt, rows, heading: d.querySelector('h2').textContent } : null;
    })()`),
  );
  assert.equal(dialog.heading, 'Connect your AI app');
  assert.deepEqual(dialog.rows, ['e2e-client 1.0']);
  assert.ok(dialog.prompt.includes(`- Command: ${installed}\n`));
  assert.ok(dialog.prompt.includes(`claude mcp add --transport stdio --scope user lumenquill -- '${installed}'`));
  assert.ok(dialog.prompt.includes(JSON.stringify({ mcpServers: { lumenquill: { type: 'stdio', command: installed, args: [], tools: ['*'] } } })));
});

test('opening the guide from the bridge shows the connected client in its first step', async () => {
  assert.deepEqual(await appRequest({ version: 1, requestId: 'g1', command: 'app_window_control', action: 'open_mcp' }),
    { requestId: 'g1', ok: true, message: 'Opened mcp.' });
  const guide = await waitFor('the guide with the connected client', () =>
    page.evaluate(`(() => {
      const d = document.querySelector('.mcpGuide');
      const live = d?.querySelector('.mcpGuide__live')?.textContent;
      return live ? { title: d.querySelector('h2').textContent, live } : null;
    })()`),
  );
  assert.equal(guide.title, 'How to edit with AI');
  assert.match(guide.live, /Connected: e2e-client/);
  // Opening the guide closes the connect dialog.
  await waitFor('the connect dialog to close', () => page.evaluate(`!document.querySelector('.connectAi')`), 5_000);
  assert.deepEqual(await appRequest({ version: 1, requestId: 'g2', command: 'app_window_control', action: 'close_dialogs' }),
    { requestId: 'g2', ok: true, message: 'Closed app dialogs.' });
  await waitFor('the guide to close', () => page.evaluate(`!document.querySelector('.mcpGuide')`));
});

test('the window answers the window actions of the bridge', async () => {
  const before = await appRequest({ version: 1, requestId: 'w1', command: 'app_window_control', action: 'status' });
  assert.equal(before.ok, true);
  assert.deepEqual(Object.keys(before.data).sort(), ['fullscreen', 'maximized', 'minimized']);
  const toggled = await appRequest({ version: 1, requestId: 'w2', command: 'app_window_control', action: 'toggle_maximize' });
  assert.deepEqual(toggled, { requestId: 'w2', ok: true, data: { maximized: !before.data.maximized } });
  const restored = await appRequest({ version: 1, requestId: 'w3', command: 'app_window_control', action: 'restore' });
  assert.deepEqual(restored.data, { maximized: false, minimized: false, fullscreen: false });
});

const clipCards = () =>
  page.evaluate(`[...document.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id]')].map((c) => c.dataset.clipId)`);
const toolJson = (result) => JSON.parse(text(result));

/** The tool calls of one project: any answer, an answer that must succeed (its JSON), one that must be refused (its text). */
function toolsOn(projectId) {
  const call = (name, args = {}) => client.callTool({ name, arguments: { projectId, ...args } });
  const done = async (name, args) => {
    const answer = await call(name, args);
    assert.notEqual(answer.isError, true, `${name}: ${text(answer)}`);
    return toolJson(answer);
  };
  const refusal = async (name, args) => {
    const answer = await call(name, args);
    assert.equal(answer.isError, true, `${name} answered ${text(answer)}`);
    return text(answer);
  };
  return { call, done, refusal };
}

test("the assistant edits the open project against the revision it read, and the user's undo makes it read again", async () => {
  // On a loaded machine the window's last actions can hold the page past the presence's ten seconds.
  await waitFor('the application to answer the tool server', async () => (await client.callTool({ name: 'app_status', arguments: {} })).isError !== true, 60_000, 250);
  const opened = await client.callTool({ name: 'open_project', arguments: { projectId: 'walk' } });
  assert.notEqual(opened.isError, true, text(opened));
  assert.equal(toolJson(opened).editorReady, true);
  const presence = readJson(path.join(bridge, 'editor-presence.json'));
  assert.equal(presence.projectId, 'walk');

  const timeline = await client.callTool({ name: 'get_timeline', arguments: { projectId: 'walk' } });
  assert.notEqual(timeline.isError, true, text(timeline));
  const report = toolJson(timeline);
  assert.deepEqual(report.clips.map((c) => [c.id, c.index, c.start, c.end, c.file]), [['c1', 0, 0, 2, 'walk.mp4'], ['c2', 1, 2, 3, 'walk.mp4']]);
  assert.equal(report.durationSec, 3);
  const media = await client.callTool({ name: 'get_media', arguments: { projectId: 'walk' } });
  assert.deepEqual(toolJson(media).media, [{
    id: 's1', file: 'walk.mp4', path: path.join(desktop.root, 'footage', 'walk.mp4'), kind: 'video', durationSec: 2,
    width: 320, height: 180, fps: 25, hasAudio: true, onTimeline: 2,
  }]);

  const deleted = await client.callTool({ name: 'delete_clips', arguments: { projectId: 'walk', clipIds: ['c1'] } });
  assert.notEqual(deleted.isError, true, text(deleted));
  await waitFor('the deleted card to go', async () => JSON.stringify(await clipCards()) === '["c2"]');
  await waitFor('the change listed on the status card', async () => (await cardText())?.includes('Changes Delete clips'));
  // The assistant's own edit leaves the revision it holds good: a second edit needs no new read.
  const missing = await client.callTool({ name: 'delete_clips', arguments: { projectId: 'walk', clipIds: ['nope'] } });
  assert.equal(text(missing), 'No clip nope on the timeline. Read the ids with get_timeline.');
  const historyFile = path.join(desktop.appDataDir, 'projects', 'walk.ai-history');
  const history = await waitFor('the AI history', () => existsSync(historyFile) && readJson(historyFile));
  assert.deepEqual(history.changes.map((c) => [c.label, c.app]), [['Delete clips', 'e2e-client']]);
  // Removed clips are not listed among the changed ones.
  assert.equal(history.changes[0].clipIds.includes('c1'), false);

  // The user undoes by key once the window takes input again.
  await waitFor('the assistant to stop working', async () => (await cardText()) === null, 40_000);
  await pressKey(page, 'z', 'KeyZ', 90, 2);
  await waitFor('the clip back', async () => JSON.stringify(await clipCards()) === '["c1","c2"]');

  const stale = await client.callTool({ name: 'delete_clips', arguments: { projectId: 'walk', clipIds: ['c2'] } });
  assert.equal(stale.isError, true);
  assert.equal(text(stale), STALE_REVISION);
  assert.deepEqual(await clipCards(), ['c1', 'c2']);
  const reread = await client.callTool({ name: 'get_timeline', arguments: { projectId: 'walk' } });
  assert.equal(toolJson(reread).canUndo, false);
  const fresh = await client.callTool({ name: 'delete_clips', arguments: { projectId: 'walk', clipIds: ['c2'] } });
  assert.notEqual(fresh.isError, true, text(fresh));
  await waitFor('the second card to go', async () => JSON.stringify(await clipCards()) === '["c1"]');

  // More of the timeline's own commands, each one step the assistant can take back.
  const split = await client.callTool({ name: 'split_at', arguments: { projectId: 'walk', at: 1 } });
  assert.notEqual(split.isError, true, text(split));
  await waitFor('the clip in two pieces', async () => (await clipCards()).length === 2);
  const undone = await client.callTool({ name: 'undo', arguments: { projectId: 'walk' } });
  assert.notEqual(undone.isError, true, text(undone));
  await waitFor('one clip again', async () => JSON.stringify(await clipCards()) === '["c1"]');
  const beyond = await client.callTool({ name: 'split_at', arguments: { projectId: 'walk', at: -1 } });
  assert.equal(text(beyond), 'at must be seconds on the timeline.');
  const labels = await waitFor('the AI history of every step', () => {
    const changes = readJson(historyFile).changes.map((c) => c.label);
    return changes.length === 4 && changes;
  });
  assert.deepEqual(labels, ['Delete clips', 'Delete clips', 'Split a clip', 'Undo']);
});

/** The footage folder's preparation as the tool server's analysis tools leave it: each file checked, viewed to its end, noted and in the confirmed sequence. */
function prepareFootage(folder, files, durationSec) {
  const store = path.join(folder, '.lumenquill');
  mkdirSync(store, { recursive: true });
  const sized = files.map((file) => [file, statSync(path.join(folder, file)).size]);
  const clips = Object.fromEntries(sized.map(([file, sizeBytes]) => [file, { orientationCheck: { shape: 'landscape', turnClockwise: 0 }, savedAt: 1, scene: 'Hall', sizeBytes, usable: true }]));
  const sequences = { landscape: { confirmed: true, order: 'story', savedAt: 1, scenes: [{ clips: files, name: 'All' }], userRequest: 'as planned' } };
  writeFileSync(path.join(store, 'analysis.json'), JSON.stringify({ brief: { contentType: 'nonverbal', savedAt: 1, transcribe: false }, clips, sequences, updatedAt: 1, version: 1 }));
  const viewed = Object.fromEntries(sized.map(([file, sizeBytes]) => [file, { durationSec, sizeBytes, viewed: [[0, durationSec]] }]));
  writeFileSync(path.join(store, 'inspection.json'), JSON.stringify({ files: viewed, version: 1 }));
}

test("a visual plan against the edit as it stands replaces the storyline as one step of the user's history; one against an older edit is refused", async () => {
  prepareFootage(mediaFolder, ['walk.mp4'], 2);
  const before = await client.callTool({ name: 'get_timeline', arguments: { projectId: 'walk' } });
  assert.deepEqual(toolJson(before).clips.map((c) => c.id), ['c1']);
  // The tool server makes the plan against the saved project.
  const projectFile = path.join(desktop.appDataDir, 'projects', 'walk.json');
  await waitFor('the edit saved', () => JSON.stringify(readJson(projectFile).transcript.clips.map((c) => c.id)) === '["c1"]');
  const applied = await client.callTool({
    name: 'apply_visual_plan',
    arguments: { projectId: 'walk', selections: [{ sourceId: 's1', in: 1, out: 2 }, { sourceId: 's1', in: 0, out: 0.5 }] },
  });
  assert.notEqual(applied.isError, true, text(applied));
  assert.equal(toolJson(applied).message, 'Applied 2 shots (1.5s). Review the timeline before export; Ctrl+Z restores the previous edit.');
  await waitFor('the planned cards', async () => JSON.stringify(await clipCards()) === '["c2","c3"]');
  // Saved before the answer: the project file on disk holds the plan.
  const saved = readJson(projectFile);
  assert.deepEqual(saved.transcript.clips.map((c) => [c.id, c.in, c.out]), [['c2', 1, 2], ['c3', 0, 0.5]]);
  // The plan is the user's own step: the revision the assistant read no longer holds.
  const stale = await client.callTool({ name: 'delete_clips', arguments: { projectId: 'walk', clipIds: ['c2'] } });
  assert.equal(text(stale), STALE_REVISION);
  const planned = toolJson(await client.callTool({ name: 'get_timeline', arguments: { projectId: 'walk' } }));
  assert.deepEqual(planned.clips.map((c) => [c.id, c.start, c.end]), [['c2', 0, 1], ['c3', 1, 1.5]]);
  const undone = await client.callTool({ name: 'undo', arguments: { projectId: 'walk' } });
  assert.notEqual(undone.isError, true, text(undone));
  await waitFor('the storyline before the plan', async () => JSON.stringify(await clipCards()) === '["c1"]');

  // A plan made against the planned storyline, which the undo took away.
  const answer = await bridgeRequest('walk.visual-request.json', 'walk.p-old.visual-result.json', {
    version: 1, requestId: 'p-old', projectId: 'walk', selections: [{ sourceId: 's1', in: 0, out: 1 }],
    base: { sources: [{ id: 's1', sourcePath: path.join(mediaFolder, 'walk.mp4'), duration: 2 }], clips: saved.transcript.clips.map((c) => ({ id: c.id, sourceId: 's1', in: c.in, out: c.out, gapAfterSec: 0 })), headGapSec: 0 },
  });
  assert.deepEqual(answer, { requestId: 'p-old', ok: false, message: 'The project changed since the visual scan. Scan it again before applying.' });
  assert.deepEqual(await clipCards(), ['c1']);
});

test("the assistant duplicates, trims and moves clips and rewrites keyframes with the editor's own commands, each one step", async () => {
  const call = async (name, args) => {
    const answer = await client.callTool({ name, arguments: { projectId: 'walk', ...args } });
    assert.notEqual(answer.isError, true, `${name}: ${text(answer)}`);
    return answer;
  };
  const storyline = async () => toolJson(await call('get_timeline', {})).clips.map((c) => [c.id, c.start, c.end, c.sourceIn, c.sourceOut]);
  assert.deepEqual(await storyline(), [['c1', 0, 2, 0, 2]]);
  await call('duplicate_clips', { clipIds: ['c1'] });
  const [, [copy]] = await storyline();
  // On the source's frames: 1.6 s is frame 40 at 25 fps.
  await call('trim_clip_edge', { clipId: 'c1', edge: 'end', sourceTime: 1.6 });
  await call('move_clip', { clipId: copy, toIndex: 0 });
  const beyond = await client.callTool({ name: 'move_clip', arguments: { projectId: 'walk', clipId: copy, toIndex: 2 } });
  assert.equal(text(beyond), 'toIndex must be 0 to 1.');
  await call('trim_at', { at: 0.5, side: 'before' });
  await waitFor('the cards in their new order', async () => JSON.stringify(await clipCards()) === JSON.stringify([copy, 'c1']));
  assert.deepEqual(await storyline(), [[copy, 0, 1.5, 0.5, 2], ['c1', 1.5, 3.1, 0, 1.6]]);
  await call('undo', {});
  assert.deepEqual(await storyline(), [[copy, 0, 2, 0, 2], ['c1', 2, 3.6, 0, 1.6]]);
  // The magnetic timeline (the default) keeps no gaps, so the assistant hears that nothing changed.
  const gap = toolJson(await call('insert_gap', { at: 1, seconds: 2 }));
  assert.deepEqual([gap.changed, gap.message], [false, NOTHING_CHANGED]);
  const unnamed = await client.callTool({ name: 'resize_gap', arguments: { projectId: 'walk', afterClipId: 'nope', seconds: 1 } });
  assert.equal(text(unnamed), 'No storyline clip nope. A gap is named by the storyline clip before it, or null for the space before the first clip.');
  // Keyframes are given in timeline time and kept in the clip's own file: c1 starts at 2 s and shows its file from 0.
  const projectFile = path.join(desktop.appDataDir, 'projects', 'walk.json');
  const savedScale = () => JSON.stringify(readJson(projectFile).transcript.clips.find((c) => c.id === 'c1').keyframes?.scale ?? null);
  await call('set_keyframes', { clipId: 'c1', setting: 'scale', keyframes: [{ at: 2, value: 100 }, { at: 3, value: 150 }] });
  await waitFor('the scale keyframes saved', () => savedScale() === JSON.stringify([{ t: 0, v: 100 }, { t: 1, v: 150 }]));
  const removed = toolJson(await call('set_keyframes', { clipId: 'c1', setting: 'scale', keyframes: [] }));
  assert.deepEqual([removed.changed, removed.message], [true, 'Removed the Scale keyframes']);
  await waitFor('the scale keyframes gone from the saved project', () => savedScale() === 'null');
  const again = toolJson(await call('set_keyframes', { clipId: 'c1', setting: 'scale', keyframes: [] }));
  assert.deepEqual([again.changed, again.message], [false, NOTHING_CHANGED]);
  // The preview's player: seek, read, play and pause, none of them a step.
  await call('seek_preview', { at: 1 });
  const transport = async () => toolJson(await call('get_transport', {}));
  await waitFor('the player at 1 s', async () => (await transport()).time === 1);
  assert.equal((await transport()).playing, false);
  assert.ok((await transport()).duration > 3.5, JSON.stringify(await transport()));
  await call('play_preview', {});
  await waitFor('the preview playing', async () => (await transport()).playing === true);
  await call('pause_preview', {});
  await waitFor('the preview paused', async () => (await transport()).playing === false);
  const wanted = JSON.stringify(['Duplicate clips', 'Trim a clip', 'Move a clip', 'Trim', 'Undo', 'Keyframes', 'Keyframes']);
  const last = () => JSON.stringify(readJson(path.join(desktop.appDataDir, 'projects', 'walk.ai-history')).changes.map((c) => c.label).slice(-7));
  await waitFor('the AI history of the seven steps', () => last() === wanted).catch(() => assert.equal(last(), wanted));
});

test('get_timeline reads back the look and the keyframes an assistant set, by the names it set them with', async () => {
  const { done } = toolsOn('walk');
  const c1 = async () => (await done('get_timeline')).clips.find((c) => c.id === 'c1');
  assert.deepEqual([(await c1()).look, (await c1()).keyframes], [undefined, undefined]);
  await done('set_clip_look', { clipId: 'c1', positionX: 12, opacity: 50 });
  // c1 starts at 2 s: its keyframes come back at the timeline times given, scale read at its first frame.
  await done('set_keyframes', { clipId: 'c1', setting: 'scale', keyframes: [{ at: 2, value: 120, ease: 'linear' }, { at: 3, value: 150 }] });
  const styled = await c1();
  assert.deepEqual(styled.look, { positionX: 12, opacity: 50, scale: 120 });
  assert.deepEqual(styled.keyframes, { scale: [{ at: 2, value: 120, ease: 'linear' }, { at: 3, value: 150 }] });
  await done('undo');
  await done('undo');
  assert.deepEqual([(await c1()).look, (await c1()).keyframes], [undefined, undefined]);
});

test('the assistant groups clips and opens the group in place, deletes an empty track but not one in use, saves preview frames only where it may, and sets the canvas and the media pool', async () => {
  const call = (name, args) => client.callTool({ name, arguments: { projectId: 'walk', ...args } });
  const done = async (name, args) => {
    const answer = await call(name, args);
    assert.notEqual(answer.isError, true, `${name}: ${text(answer)}`);
    return toolJson(answer);
  };
  const timeline = () => done('get_timeline', {});
  const [first, second] = (await timeline()).clips.map((c) => c.id);
  assert.equal((await done('group_clips', { clipIds: [first, second] })).changed, true);
  assert.deepEqual((await timeline()).groups, [{ id: 'g1', clipIds: [first, second], clean: true }]);
  assert.equal(text(await call('group_clips', { clipIds: [second, first] })), `${second}, ${first} are already grouped. Ungroup first.`);
  // The group opened in place on the timeline, read back, and closed with null; a group that is not there is refused.
  const view = toolsOn('walk');
  assert.equal((await view.done('get_open_group', {})).groupId, null);
  assert.equal((await view.done('set_open_group', { groupId: 'g1' })).groupId, 'g1');
  assert.equal((await view.done('get_open_group', {})).groupId, 'g1');
  await waitFor('the open group framed on the timeline', () => page.evaluate(`document.querySelector('.timelineGroupFrame[data-group-id="g1"]') !== null`));
  assert.equal(await view.refusal('set_open_group', { groupId: 'g9' }), 'No group g9. Read the groups with get_timeline.');
  assert.equal((await view.done('set_open_group', { groupId: null })).groupId, null);
  assert.equal((await view.done('get_open_group', {})).groupId, null);
  await waitFor('the group drawn closed again', () => page.evaluate(`document.querySelector('button.timelineGroupSlab[data-group-id="g1"]') !== null`));
  await done('ungroup_clips', { clipIds: [second] });
  assert.equal((await timeline()).groups, undefined);

  // Speed and look, as the inspector sets them; a freeze length is only for freeze frames.
  const lengthOf = async (id) => (await timeline()).clips.find((c) => c.id === id).end - (await timeline()).clips.find((c) => c.id === id).start;
  const before = await lengthOf(first);
  await done('set_clip_speed', { clipId: first, speedPercent: 200 });
  assert.equal(await lengthOf(first), before / 2);
  const frozen = await call('set_clip_speed', { clipId: first, freezeSec: 1 });
  assert.deepEqual([frozen.isError, text(frozen)], [true, `${first} is not a freeze frame. freezeSec sets a freeze frame's length; use speedPercent for this clip.`]);
  await done('undo', {});
  assert.equal(await lengthOf(first), before);

  // A clip put on track 2 over nothing leaves track 1 standing empty below it.
  await done('set_video_track', { clipId: second, videoTrack: 2 });
  const onTrack = async () => (await timeline()).clips.find((c) => c.id === second)?.videoTrack;
  assert.equal(await onTrack(), 2);
  const used = await call('delete_empty_track', { kind: 'video', track: 2 });
  assert.deepEqual([used.isError, text(used)], [true, 'Video track 2 is not empty. Move or delete its clips first; only an empty track can be deleted.']);
  const beyond = await call('delete_empty_track', { kind: 'video', track: 5 });
  assert.deepEqual([beyond.isError, text(beyond)], [true, 'There is no video track 5 on the timeline. Read the tracks with get_timeline.']);
  assert.equal((await done('delete_empty_track', { kind: 'video', track: 1 })).changed, true);
  assert.equal(await onTrack(), 1);
  const labels = readJson(path.join(desktop.appDataDir, 'projects', 'walk.ai-history')).changes.map((c) => c.label).slice(-6);
  assert.deepEqual(labels, ['Group clips', 'Ungroup clips', 'Speed', 'Undo', 'Move a clip to another track', 'Delete a track']);

  // Frames: the tool server refuses a path that is not absolute, and so does the editor for a
  // request written straight into the bridge folder with a ".." segment.
  const frame = path.join(desktop.root, 'frame.png');
  const relative = await call('export_frame', { path: 'frame.png', format: 'png' });
  assert.equal(relative.isError, true, text(relative));
  const climbing = await bridgeRequest('walk.agent-request.json', 'walk.f1.agent-result.json', {
    version: 1, requestId: 'f1', projectId: 'walk', command: 'workspace_control',
    // Written by hand: path.join would fold the ".." away.
    payload: { operation: 'preview.saveFrame', path: `${desktop.root}/x/../frame.png`, format: 'png' },
  });
  assert.deepEqual([climbing.ok, climbing.message], [false, `path holds a ".." part; pass the file's own absolute path without it.`]);
  assert.equal(existsSync(frame), false);
  await done('seek_preview', { at: 0.5 });
  const saved = await done('export_frame', { path: frame, format: 'png' });
  assert.equal(saved.path, frame);
  assert.deepEqual([...readFileSync(frame).subarray(0, 4)], [0x89, 0x50, 0x4e, 0x47]);
  // The picture has the project's frame size (a new project's 1920 × 1080), not the preview's.
  assert.deepEqual([readFileSync(frame).readUInt32BE(16), readFileSync(frame).readUInt32BE(20)], [1920, 1080]);
  assert.equal(statSync(frame).size, saved.bytes);
  const again = await call('export_frame', { path: frame, format: 'png' });
  assert.deepEqual([again.isError, text(again)], [true, 'The destination already exists. Pass overwrite:true to replace it.']);
  assert.equal((await done('export_frame', { path: frame, format: 'png', overwrite: true })).bytes > 0, true);

  // The magnetic timeline, switched as its button does and read back.
  assert.equal((await done('set_magnetic_timeline', { enabled: false })).enabled, false);
  assert.equal((await done('get_magnetic_timeline', {})).enabled, false);
  // Off the magnetic timeline a gap can be made, as the user's switch allows.
  assert.equal((await done('insert_gap', { at: 0.5, seconds: 1 })).changed, true);
  assert.equal((await done('set_magnetic_timeline', { enabled: true })).enabled, true);

  // Fonts: bytes that are no font are refused by the same checks as the user's pick; a real one lands in the library.
  assert.deepEqual((await done('list_custom_fonts', {})).fonts, []);
  const junk = await call('import_custom_font', { name: 'junk.ttf', dataBase64: Buffer.from('not a font').toString('base64') });
  assert.deepEqual([junk.isError, text(junk)], [true, 'This file is not a valid supported font. Choose a TTF, OTF, WOFF or WOFF2 file.']);
  const fontFile = '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf';
  const imported = await call('import_custom_font', { name: 'DejaVuSans-Bold.ttf', dataBase64: readFileSync(fontFile).toString('base64') });
  assert.notEqual(imported.isError, true, text(imported));
  const { customFont } = toolJson(imported);
  assert.match(customFont.id, /^[0-9a-f]{64}$/);
  assert.deepEqual((await done('list_custom_fonts', {})).fonts.map((f) => f.id), [customFont.id]);

  // The canvas, as its popup sets it: a named shape and a rate in one step; a ratio too wide is refused.
  const walkFile = path.join(desktop.appDataDir, 'projects', 'walk.json');
  const canvasOf = () => readJson(walkFile).transcript.output;
  const canvas = await done('set_canvas', { aspect: 'portrait', fps: 25 });
  assert.deepEqual([canvas.changed, canvas.message], [true, 'Canvas set to 9:16 at 25 fps. Resolution is chosen at export.']);
  await waitFor('the portrait canvas saved', () => canvasOf().width === 1080 && canvasOf().height === 1920 && canvasOf().fps === 25);
  const wide = await call('set_canvas', { aspect: '21:1' });
  assert.deepEqual([wide.isError, text(wide)], [true, 'aspect must be a ratio like "16:9", "9:16", "1:1", "4:5" or "2.39:1".']);
  assert.equal(readJson(path.join(desktop.appDataDir, 'projects', 'walk.ai-history')).changes.at(-1).label, 'Change the canvas');
  await done('undo', {});
  await waitFor('the canvas as it was', () => canvasOf().width === 1920 && canvasOf().height === 1080 && canvasOf().fps === 30);

  // Media: a file imported into the pool as a drop imports it, put first on the storyline, laid
  // over the timeline at a time, and removed again with its clips.
  const extra = path.join(mediaFolder, 'extra.mp4');
  makeTestVideo(extra, 1);
  const relativeFile = await call('add_media', { paths: ['extra.mp4'] });
  assert.deepEqual([relativeFile.isError, text(relativeFile)], [true, 'paths[0] must be an absolute local file path, not a relative, network or device path.']);
  const added = await done('add_media', { paths: [extra] });
  assert.equal(added.message, 'Added 1 file to the Media pool (not the timeline yet; use add_to_timeline or add_at_time).');
  const [extraId] = added.sourceIds;
  assert.ok((await done('get_media', {})).media.some((m) => m.id === extraId && m.file === 'extra.mp4'));
  const unknown = await call('add_to_timeline', { sourceIds: ['nope'] });
  assert.deepEqual([unknown.isError, text(unknown)], [true, 'No media nope. Read the ids with get_media.']);
  const usesOf = async () => (await timeline()).clips.filter((c) => c.sourceId === extraId);
  assert.equal((await done('add_to_timeline', { sourceIds: [extraId], atIndex: 0 })).changed, true);
  assert.deepEqual((await usesOf()).map((c) => c.start), [0]);
  assert.equal((await done('add_at_time', { sourceId: extraId, at: 1 })).changed, true);
  assert.equal((await usesOf()).length, 2);
  assert.equal((await done('remove_media', { sourceIds: [extraId] })).changed, true);
  assert.deepEqual(await usesOf(), []);
  assert.equal((await done('get_media', {})).media.some((m) => m.id === extraId), false);
  const history = readJson(path.join(desktop.appDataDir, 'projects', 'walk.ai-history')).changes.map((c) => c.label).slice(-3);
  assert.deepEqual(history, ['Add clips', 'Add a clip', 'Remove media']);
});

test("the assistant adds and styles titles from saved styles, and sets a clip's sound, crop, colour key and a group's look, each one step", async () => {
  const call = (name, args) => client.callTool({ name, arguments: { projectId: 'walk', ...args } });
  const done = async (name, args) => {
    const answer = await call(name, args);
    assert.notEqual(answer.isError, true, `${name}: ${text(answer)}`);
    return toolJson(answer);
  };
  const walkFile = path.join(desktop.appDataDir, 'projects', 'walk.json');
  const saved = () => readJson(walkFile).transcript;
  const savedClip = (id) => [...saved().clips, ...(saved().liftedClips ?? [])].find((c) => c.id === id);

  // Saved styles are the user's library: one saved here is offered by id and styles a new title.
  const preset = (await done('save_text_preset', { name: '  Loud  ', style: { color: '#ff0000', fontSize: 140 } })).preset;
  assert.equal(preset.name, 'Loud');
  assert.ok((await done('list_text_presets', {})).presets.some((p) => p.id === preset.id));
  const added = await done('add_text', { at: 0.5, durationSec: 1, presetId: preset.id, text: 'Hello' });
  const [titleId] = added.newClipIds;
  await waitFor('the title saved', () => savedClip(titleId)?.text?.content === 'Hello');
  assert.deepEqual([savedClip(titleId).text.color, savedClip(titleId).text.fontSize], ['#ff0000', 140]);
  await done('set_text', { clipId: titleId, color: '#00ff00', slideIn: 'up' });
  await waitFor('the new colour saved', () => savedClip(titleId).text.color === '#00ff00');
  const wrongColour = await call('set_text', { clipId: titleId, color: 'green' });
  assert.deepEqual([wrongColour.isError, text(wrongColour)], [true, 'color must be a hex color like "#ffffff".']);
  await done('set_text_animation', { clipId: titleId, edge: 'out', durationSec: 0.4, animation: { kind: 'pop' } });
  await waitFor('the exit saved', () => savedClip(titleId).fadeOutSec === 0.4 && savedClip(titleId).text.popOut === true);
  const gone = await call('delete_text_preset', { presetId: preset.id });
  assert.equal(toolJson(gone).message, 'Deleted the text style preset.');
  const again = await call('add_text', { at: 0, presetId: preset.id });
  assert.deepEqual([again.isError, text(again)], [true, `No text preset ${preset.id}. Read available presets with list_text_presets.`]);

  // A media clip's own settings, as the inspector's audio and crop sections and the colour key set them.
  const [first, second] = (await done('get_timeline', {})).clips.filter((c) => c.videoTrack === undefined).map((c) => c.id);
  await done('set_clip_audio', { clipId: first, settings: { compressor: true, pan: -40 } });
  await done('set_clip_crop', { clipId: first, crop: { left: 10 }, flipH: true });
  await done('set_chroma_key', { clipId: second, settings: { target: 'blue' } });
  await waitFor('the settings saved', () => savedClip(first).audioSettings?.compressor === true && savedClip(first).flipH === true && savedClip(second).chromaKey?.target === 'blue');
  assert.deepEqual([savedClip(first).audioSettings.pan, savedClip(first).crop?.left], [-40, 10]);
  // A picture's entrance of a kind it shares with titles, as its Animation tab sets it; the kinds that
  // animate letters stay the titles' own.
  await done('set_text_animation', { clipId: first, edge: 'in', durationSec: 0.5, animation: { kind: 'blur' } });
  await waitFor('the picture\'s blur saved', () => savedClip(first).animation?.blurIn === true && savedClip(first).fadeEffects?.fadeInSec === 0.5);
  const typed = await call('set_text_animation', { clipId: first, edge: 'out', durationSec: 0.5, animation: { kind: 'typewriter' } });
  assert.deepEqual([typed.isError, text(typed)], [true, 'typewriter animates text only. A picture plays fade, slide, slideReveal, wipe, pop, blur, zoom.']);
  const textSound = await call('set_clip_audio', { clipId: titleId, settings: { muted: true } });
  assert.deepEqual([textSound.isError, text(textSound)], [true, `${titleId} has no direct audio clip settings.`]);

  // A group's shared look, then its reset.
  await done('group_clips', { clipIds: [first, second] });
  const groupId = (await done('get_timeline', {})).groups[0].id;
  await done('set_group_look', { groupId, opacity: 50, fadeInSec: 0.25 });
  await waitFor('the group look saved', () => savedClip(second).groupLook?.opacity === 50 && savedClip(first).groupLook?.fadeInSec === 0.25);
  const late = await call('set_group_look', { groupId, at: 99, opacity: 20 });
  assert.deepEqual([late.isError, text(late)], [true, `at 99s is not over group ${groupId}. Pick a time between its start and end from get_timeline.`]);
  await done('reset_group_look', { groupId });
  await waitFor('the group look reset', () => savedClip(first).groupLook?.opacity === undefined);

  // The timeline clipboard: the group's clips copied with the title over them, as the timeline's
  // Copy takes them, and pasted at the start as its paste lands them.
  assert.equal((await done('copy_timeline_clips', { clipIds: [first, second] })).copied, 3);
  const both = await call('copy_timeline_clips', { clipId: first, clipIds: [first] });
  assert.deepEqual([both.isError, text(both)], [true, 'payload is not a supported workspace control operation.']);
  const { firstClipId } = await done('paste_timeline_clips', { at: 0 });
  assert.equal((await done('get_timeline', {})).clips[0].id, firstClipId);
  // The view, which is no edit: the timeline zoomed and scrolled, then fit again; the panels set and read back.
  assert.equal((await done('get_timeline_viewport', {})).fit, true);
  const zoomed = await done('set_timeline_viewport', { zoom: 1.5, startSec: 0.25 });
  assert.ok(Math.abs(zoomed.zoom - 1.5) < 1e-6 && Math.abs(zoomed.startSec - 0.25) < 0.02 && zoomed.fit === false, JSON.stringify(zoomed));
  const fitted = await done('reset_timeline_viewport', {});
  assert.deepEqual([fitted.fit, fitted.startSec], [true, 0]);
  // The preview canvas: zoomed to twice its fit about its top-left quarter, the stage's box on
  // screen follows, then fit again.
  const stageRect = () => page.evaluate(`(() => { const r = document.querySelector('.lq-preview-stage').getBoundingClientRect(); return { width: r.width, height: r.height }; })()`);
  const fitStage = await stageRect();
  assert.deepEqual(await done('set_preview_viewport', { zoom: 2, panX: 0.25, panY: 0.25 }), { zoom: 2, panX: 0.25, panY: 0.25 });
  assert.deepEqual(await done('get_preview_viewport', {}), { zoom: 2, panX: 0.25, panY: 0.25, fit: false });
  await waitFor('the preview zoomed on screen', async () => Math.abs((await stageRect()).width - 2 * fitStage.width) < 1);
  assert.deepEqual(await done('reset_preview_viewport', {}), { fit: true });
  assert.equal((await done('get_preview_viewport', {})).fit, true);
  await waitFor('the preview at fit again', async () => Math.abs((await stageRect()).width - fitStage.width) < 1);
  const shownBefore = await done('get_editor_panels', {});
  const panels = await done('set_editor_panels', { view: 'text', inspectorCollapsed: true, mediaCardsPerRow: 3 });
  assert.deepEqual([panels.left, panels.inspectorCollapsed, panels.mediaCardsPerRow], [{ view: 'text', collapsed: false }, true, 3]);
  await waitFor('the text panel on screen', () => page.evaluate(`!!document.querySelector('.lq-left-view[data-view="text"]:not([hidden])')`));
  assert.equal((await done('set_editor_panels', { captionLane: false })).captionLane, false);
  assert.equal((await done('set_editor_panels', { captionLane: true })).captionLane, true);
  const restored = await done('set_editor_panels', { view: shownBefore.left.view, leftCollapsed: shownBefore.left.collapsed, inspectorCollapsed: shownBefore.inspectorCollapsed });
  assert.deepEqual(restored.left, shownBefore.left);
  const labels = readJson(path.join(desktop.appDataDir, 'projects', 'walk.ai-history')).changes.map((c) => c.label).slice(-11);
  assert.deepEqual(labels, ['Add text', 'Edit text', 'Set text animation', 'Change clip audio settings', 'Crop or flip a clip', 'Change chroma key', 'Set text animation', 'Group clips', 'Change a group’s look', 'Reset a group’s look', 'clipboard paste']);
  for (let i = 0; i < 11; i += 1) await done('undo', {});
  await waitFor('the title undone', () => savedClip(titleId) === undefined);

  // Two takes of one sound, the second heard half a second earlier in its file: laid on a track, it
  // moves into sync with the storyline's take by their waveforms, half a second after it.
  const bursts = (file, shift) => {
    const at = (t) => `between(t,${t + shift},${t + shift + 0.06})`;
    execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=gray:s=320x180:r=25:d=4', '-f', 'lavfi', '-i',
      `aevalsrc='if(${at(1)}+${at(1.9)}+${at(2.4)},sin(2*PI*880*t),0)':s=48000:d=4`, '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', file]);
  };
  const takes = [path.join(mediaFolder, 'take a.mp4'), path.join(mediaFolder, 'take b.mp4')];
  bursts(takes[0], 0);
  bursts(takes[1], -0.5);
  const [takeA, takeB] = (await done('add_media', { paths: takes })).sourceIds;
  await done('add_to_timeline', { sourceIds: [takeA], atIndex: 0 });
  await done('add_to_timeline', { sourceIds: [takeB] });
  const clipOf = async (sourceId) => (await done('get_timeline', {})).clips.find((c) => c.sourceId === sourceId);
  const reference = await clipOf(takeA);
  await done('set_video_track', { clipId: (await clipOf(takeB)).id, videoTrack: 1, at: 1 });
  const moving = await clipOf(takeB);
  assert.deepEqual([moving.videoTrack, moving.start], [1, 1]);
  const same = await call('sync_audio', { referenceClipId: reference.id, clipId: reference.id });
  assert.deepEqual([same.isError, text(same)], [true, 'referenceClipId and clipId must be two different clips.']);
  await done('sync_audio', { referenceClipId: reference.id, clipId: moving.id });
  const synced = await clipOf(takeB);
  assert.ok(Math.abs(synced.start - (reference.start + 0.5)) < 0.03, `the take starts at ${synced.start}, the reference at ${reference.start}`);
  assert.equal(readJson(path.join(desktop.appDataDir, 'projects', 'walk.ai-history')).changes.at(-1).label, 'Sync audio');
  await done('remove_media', { sourceIds: [takeA, takeB] });
});

test('the assistant cuts words it read in the transcript, and the export it starts is shorter by their time', async () => {
  const opened = await client.callTool({ name: 'open_project', arguments: { projectId: 'talk' } });
  assert.notEqual(opened.isError, true, text(opened));
  const read = async (args = {}) => {
    const answer = await client.callTool({ name: 'get_transcript', arguments: { projectId: 'talk', ...args } });
    assert.notEqual(answer.isError, true, text(answer));
    const [facts, body] = answer.content.map((c) => c.text);
    return { facts: JSON.parse(facts), body };
  };
  const first = await read({ withTimes: true });
  const [marker, ...lines] = first.body.split('\n');
  assert.match(marker, /^<!-- lumenquill-transcript-revision: [0-9a-f]{16} -->$/);
  assert.deepEqual(lines, ['1| Hello world.', '2| This is um um the first take.']);
  assert.deepEqual(first.facts.lineTimes, [{ n: 1, start: 0.5, end: 1.9 }, { n: 2, start: 2.5, end: 8.9 }]);
  // A page past the end is empty; one line alone keeps the same marker.
  assert.deepEqual([(await read({ fromLine: 3 })).facts.fromLine, (await read({ fromLine: 3 })).facts.toLine], [0, 0]);
  assert.equal((await read({ fromLine: 2, toLine: 2 })).body, `${marker}\n2| This is um um the first take.`);

  const cancelled = await client.callTool({ name: 'cancel_transcription', arguments: { projectId: 'talk' } });
  assert.equal(text(cancelled), 'No transcription is running.');
  // The project's run as the transcript panel shows it: nothing running, words there. The fixture's
  // words carry no coverage, so the stretches before, between and after its nine words are ten parts
  // without words.
  const status = toolJson(await client.callTool({ name: 'transcription_status', arguments: { projectId: 'talk' } }));
  assert.deepEqual(
    [status.status, status.stage, status.fraction, status.hasTranscript, status.untranscribedParts, status.method, status.clips],
    ['idle', 'idle', 0, true, 10, 'free transcription on this computer', [{ id: 'c1', transcribed: true }]],
  );

  // The transcript saved by the tool server in the formats the editor hands it: "text" is the plain
  // transcript a user saves, without the line numbers and revision marker an assistant reads.
  for (const [format, file, expected] of [
    ['text', 'talk.txt', 'Hello world.\nThis is um um the first take.'],
    ['proofread-text', 'talk proofread.txt', 'Hello world.\nThis is um um the first take.'],
  ]) {
    const saved = await client.callTool({ name: 'export_transcript', arguments: { projectId: 'talk', format, path: path.join(mediaFolder, file) } });
    assert.notEqual(saved.isError, true, text(saved));
    assert.equal(readFileSync(path.join(mediaFolder, file), 'utf8'), expected, format);
  }
  const json = await client.callTool({ name: 'export_transcript', arguments: { projectId: 'talk', format: 'json', path: path.join(mediaFolder, 'talk.json') } });
  assert.notEqual(json.isError, true, text(json));
  assert.deepEqual(readJson(path.join(mediaFolder, 'talk.json')).words.map((w) => w.text), TALK);

  // The words of one file in its own seconds, and a file the project does not hold.
  const sourceWords = await client.callTool({ name: 'get_source_transcript', arguments: { projectId: 'talk', sourceId: 's1' } });
  assert.notEqual(sourceWords.isError, true, text(sourceWords));
  const sourcePage = toolJson(sourceWords);
  assert.deepEqual([sourcePage.totalWords, sourcePage.nextStartIndex, sourcePage.durationSec], [TALK.length, null, 10]);
  assert.deepEqual(sourcePage.words[4], { text: 'um', sourceStart: TALK_AT(4), sourceEnd: TALK_AT(4) + TALK_WORD });
  const elsewhere = await client.callTool({ name: 'get_source_transcript', arguments: { projectId: 'talk', sourceId: 'gone' } });
  assert.equal(text(elsewhere), 'This source is not in the project media pool.');

  const cut = (marks, more = {}) => client.callTool({ name: 'cut_words', arguments: { projectId: 'talk', marks, ...more } });
  const marks = `${marker}\n2| This is [[um um]]{hesitation filler} the first take.`;
  const preview = await cut(marks);
  assert.notEqual(preview.isError, true, text(preview));
  assert.deepEqual(toolJson(preview), {
    applied: false, removals: [{ key: '4', atSec: 4.5, text: 'um um', reason: 'hesitation filler', warning: null }], refused: [], alreadyRemoved: [],
  });
  const changed = await cut(`${marker}\n2| This was [[um um]] the first take.`, { apply: true });
  assert.deepEqual(toolJson(changed).refused.map((r) => r.error),
    ["Line 2 doesn't read like the transcript's line 2 with only [[ ]] added — the AI changed words, or the transcript changed since it was copied."]);
  assert.equal(text(await cut(marks, { apply: true, skip: ['9'] })), 'Unknown skip key 9. Preview again and use its keys.');

  const applied = await cut(marks, { apply: true });
  assert.notEqual(applied.isError, true, text(applied));
  assert.match(text(applied), /Cut 1 run as one undo step\. The transcript has a new revision now; call get_transcript before planning more cuts\./);
  await waitFor('the cut words struck through in the panel', () =>
    page.evaluate(`[...document.querySelectorAll('.docEditor .docRemoved')].map((r) => r.textContent.trim()).join('|') === 'um um'`), 15_000);
  const historyFile = path.join(desktop.appDataDir, 'projects', 'talk.ai-history');
  const history = await waitFor('the cut in the AI history', () => existsSync(historyFile) && readJson(historyFile));
  assert.deepEqual(history.changes.map((c) => c.label), ['Cut words']);

  // The transcript has a new revision: the old marker is refused and changes nothing.
  const second = await read();
  assert.notEqual(second.body.split('\n')[0], marker);
  const stale = await cut(marks, { apply: true });
  assert.equal(stale.isError, true);
  assert.equal(text(stale), 'This reply was made for a different transcript revision. Copy the current transcript and ask the AI again.');

  // The export through the tool server renders the cut edit with the real ffmpeg.
  const started = await client.callTool({ name: 'export_video', arguments: { projectId: 'talk', settings: { folder: mediaFolder, fileName: 'talk cut' } } });
  assert.notEqual(started.isError, true, text(started));
  const output = path.join(mediaFolder, 'talk cut.mp4');
  const { estimatedBytes, ...answer } = toolJson(started);
  assert.deepEqual(answer, { outputPath: output, message: `Export started: ${output}. Follow it with export_status.` });
  assert.ok(estimatedBytes > 0, `the told size ${estimatedBytes}`);
  // While it renders the edit is held: a timeline edit read against the current revision is refused.
  const during = toolJson(await client.callTool({ name: 'get_timeline', arguments: { projectId: 'talk' } }));
  const held = await client.callTool({ name: 'split_at', arguments: { projectId: 'talk', at: 1 } });
  assert.deepEqual([held.isError, text(held)], [true, 'Lumenquill is busy. Retry when the current operation finishes.']);
  const running = toolJson(await client.callTool({ name: 'export_status', arguments: { projectId: 'talk' } })).status;
  assert.ok(['starting', 'rendering'].includes(running), `the refusal came while the export ran (now ${running})`);
  assert.deepEqual(toolJson(await client.callTool({ name: 'get_timeline', arguments: { projectId: 'talk' } })).clips, during.clips);
  const done = await waitFor('the export to finish', async () => {
    const status = toolJson(await client.callTool({ name: 'export_status', arguments: { projectId: 'talk', waitSec: 20 } }, undefined, { timeout: 60_000 }));
    assert.notEqual(status.status, 'failed', JSON.stringify(status));
    return status.status === 'done' && status;
  }, 240_000, 500);
  assert.equal(done.outputPath, output);
  const again = await client.callTool({ name: 'export_video', arguments: { projectId: 'talk', settings: { folder: mediaFolder, fileName: 'talk cut' } } });
  assert.equal(text(again), `${output} already exists. Pass overwrite: true to replace it, or choose another fileName.`);
  const seconds = Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', output], { encoding: 'utf8' }));
  // Shorter by at least the two words' stretch and at most the pause between the kept words around them.
  const removed = 10 - seconds;
  assert.ok(removed >= TALK_AT(5) + TALK_WORD - TALK_AT(4) - 0.1, `removed ${removed} s`);
  assert.ok(removed <= TALK_AT(6) - (TALK_AT(3) + TALK_WORD) + 0.1, `removed ${removed} s`);

  // The cut words come back: one word of the run first, then the rest of it by its key.
  const cutWords = async () => {
    const answer = await client.callTool({ name: 'get_cut_words', arguments: { projectId: 'talk' } });
    assert.notEqual(answer.isError, true, text(answer));
    return toolJson(answer);
  };
  const listed = await cutWords();
  assert.equal(listed.revisionMarker, second.body.split('\n')[0]);
  assert.deepEqual(listed.runs.map((r) => [r.text, r.words]), [['um um', 2]]);
  const restore = (args) => client.callTool({ name: 'restore_cut_words', arguments: { projectId: 'talk', marker: listed.revisionMarker, ...args } });
  const [run] = listed.runs;
  assert.equal(text(await restore({ parts: [{ key: run.key, fromWord: 1, toWord: 3 }] })), `Run ${run.key} has 2 words, not 3.`);
  assert.equal(text(await restore({ keys: ['99'] })), 'Unknown key 99. Read them again with get_cut_words.');
  const one = await restore({ parts: [{ key: run.key, fromWord: 2, toWord: 2 }] });
  assert.notEqual(one.isError, true, text(one));
  assert.match(text(one), /Restored 1 word as one undo step; the rest of each run stays cut\./);
  await waitFor('one cut word left in the panel', () =>
    page.evaluate(`[...document.querySelectorAll('.docEditor .docRemoved')].map((r) => r.textContent.trim()).join('|') === 'um'`), 15_000);
  assert.equal(text(await restore({ keys: [run.key] })), 'The transcript changed since get_cut_words. Read the cut words again and use the new keys.');
  const rest = await cutWords();
  const all = await client.callTool({ name: 'restore_cut_words', arguments: { projectId: 'talk', marker: rest.revisionMarker, keys: rest.runs.map((r) => r.key) } });
  assert.match(text(all), /Restored 1 run, one undo step each\./);
  await waitFor('no cut words left in the panel', () => page.evaluate(`document.querySelectorAll('.docEditor .docRemoved').length === 0`), 15_000);

  assert.deepEqual((await cutWords()).runs, []);
  // The export's settings became the project's own, one step of the assistant's.
  assert.deepEqual(readJson(historyFile).changes.map((c) => c.label), ['Cut words', 'Export settings', 'Restore words', 'Restore words']);

  // Words copied with their video and pasted before a later line play twice; the paste is one step.
  const words = async (name, args) => client.callTool({ name, arguments: { projectId: 'talk', marker: (await read()).body.split('\n')[0], ...args } });
  const copied = await words('copy_words', { from: { line: 1, word: 1 }, to: { line: 1, word: 2 } });
  assert.equal(toolJson(copied).message, 'Copied those words with their video. Paste them with paste_words.');
  const pasted = await words('paste_words', { before: { line: 2, word: 1 } });
  assert.notEqual(pasted.isError, true, text(pasted));
  assert.match(toolJson(pasted).message, /^Pasted the copied words with their video \(one undo step\)\./);
  await waitFor('the pasted words in the transcript', async () => ((await read()).body.match(/Hello world/g) ?? []).length === 2);
  assert.equal(readJson(historyFile).changes.at(-1).label, 'Paste words');
  await client.callTool({ name: 'undo', arguments: { projectId: 'talk' } });
  await waitFor('the paste undone', async () => ((await read()).body.match(/Hello world/g) ?? []).length === 1);

  // Text taken out while the video stays, and brought back.
  const hide = async (args) => client.callTool({ name: 'hide_words', arguments: { projectId: 'talk', marker: (await read()).body.split('\n')[0], ...args } });
  assert.equal(text(await hide({ from: { line: 2, word: 8 } })), 'Line 2 has 7 words, not 8.');
  const hidden = await hide({ from: { line: 1, word: 1 }, to: { line: 1, word: 2 } });
  assert.match(toolJson(hidden).message, /^Took those words out of the Transcript and captions; their video stays, marked No words \(one undo step\)\./);
  const savedWords = () => readJson(path.join(desktop.appDataDir, 'projects', 'talk.json')).transcript.projectTranscript.words;
  await waitFor('the hidden words in the project file', () => savedWords()[1].hidden === true && savedWords()[2].hidden === undefined, 15_000);
  assert.equal(toolJson(await hide({ from: { line: 1, word: 2 } })).message, 'Those words already show as No words.');
  assert.match(toolJson(await hide({ from: { line: 1, word: 1 }, to: { line: 1, word: 2 }, hidden: false })).message, /^Brought those words’ text back/);
  await waitFor('the words shown again in the project file', () => savedWords().every((w) => w.hidden === undefined), 15_000);

  // Proofreading by the guide's format: previewed, then applied as one step that keeps the timings.
  const guide = await client.callTool({ name: 'get_proofread_guide', arguments: { projectId: 'talk' } });
  assert.match(text(guide), /REPLY FORMAT/);
  const proofread = (fixes, more = {}) => client.callTool({ name: 'proofread_transcript', arguments: { projectId: 'talk', fixes, ...more } });
  assert.equal(text(await proofread('1| Hello there.')), 'fixes must start with the revision marker line from get_transcript.');
  const current = (await read()).body.split('\n')[0];
  const offered = toolJson(await proofread(`${current}\n1| Hello there.`));
  assert.equal(offered.applied, false);
  assert.equal(offered.fixes.length, 1, JSON.stringify(offered));
  assert.match(offered.fixes[0].after, /there/);
  assert.equal(text(await proofread(`${current}\n1| Hello there.`, { apply: true, skip: ['nope'] })), 'Unknown skip key nope. Preview again and use its keys.');
  const fixed = toolJson(await proofread(`${current}\n1| Hello there.`, { apply: true }));
  assert.match(fixed.message, /^Applied 1 fix as one undo step\. Word timings are kept\./);
  assert.equal((await read()).body.split('\n')[1], '1| Hello there.');
  assert.equal(text(await proofread(`${current}\n1| Hello again.`)), 'These fixes were made for an older transcript. Read it again with get_transcript and redo them.');
});

test("the assistant reads and splits the captions, picks where each file's captions come from, reads the export as it would start, and adds fills and graphics", async () => {
  const { call, done, refusal } = toolsOn('talk');
  const marker = async () => (await call('get_transcript')).content[1].text.split('\n')[0];
  const historyLabels = () => readJson(path.join(desktop.appDataDir, 'projects', 'talk.ai-history')).changes.map((c) => c.label);
  const savedCaptions = () => readJson(path.join(desktop.appDataDir, 'projects', 'talk.json')).transcript.captions ?? {};

  await done('set_captions', { enabled: true });
  const blocks = await done('get_caption_blocks');
  assert.equal(blocks.revisionMarker, await marker());
  assert.equal(blocks.enabled, true);
  assert.deepEqual(blocks.blocks[0].first, { line: 1, word: 1 });
  const everyWord = blocks.blocks.map((b) => b.text.replaceAll(' / ', ' ')).join(' ');
  assert.match(everyWord, /^Hello there\. This is um um the first take\.$/);

  // A caption starts where the assistant breaks it, as Enter in the transcript starts one.
  const current = await marker();
  assert.equal(await refusal('set_caption_breaks', { marker: current, breaks: [{ line: 1, word: 1, kind: 'paragraph' }] }), 'The first word always starts a caption; it takes no break.');
  assert.equal(
    await refusal('set_caption_breaks', { marker: current, keepLong: [{ line: 1, word: 1 }] }),
    'The caption starting at line 1, word 1 fits on two lines; there is nothing to keep.',
  );
  assert.equal(
    await refusal('set_caption_breaks', { marker: 'old', breaks: [{ line: 2, word: 5, kind: 'paragraph' }] }),
    'The transcript changed since that marker. Read it again with get_transcript and use the new line numbers.',
  );
  const split = await done('set_caption_breaks', { marker: current, breaks: [{ line: 2, word: 5, kind: 'paragraph' }] });
  assert.equal(split.message, 'Updated where the captions split (one undo step). Read get_caption_blocks to see them.');
  assert.ok((await done('get_caption_blocks')).blocks.some((b) => b.first?.line === 2 && b.first.word === 5 && b.text.startsWith('the first take')));
  await waitFor('the break in the project file', () => Object.values(savedCaptions().breaks ?? {}).includes('paragraph'), 15_000);
  assert.equal((await done('set_caption_breaks', { marker: current, breaks: [{ line: 2, word: 5, kind: 'paragraph' }] })).message, 'The captions already split that way.');
  assert.equal(historyLabels().filter((l) => l === 'Caption breaks').length, 1);

  // A second file with an English subtitle track of its own, beside the transcribed one.
  const plain = path.join(mediaFolder, 'subbed plain.mp4');
  const subbed = path.join(mediaFolder, 'subbed.mkv');
  const srt = path.join(mediaFolder, 'subbed.srt');
  makeTestVideo(plain, 2);
  writeFileSync(srt, '1\n00:00:00,200 --> 00:00:01,500\nA line from the track\n');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-i', plain, '-i', srt, '-map', '0', '-map', '1', '-c', 'copy', '-c:s', 'srt', '-metadata:s:s:0', 'language=eng', subbed]);
  const [subbedId] = (await done('add_media', { paths: [subbed] })).sourceIds;
  assert.equal((await done('add_to_timeline', { sourceIds: [subbedId] })).changed, true);
  const laidOut = (await done('get_timeline')).clips;
  const { id: subbedClip, start: subbedStart } = laidOut.find((c) => c.sourceId === subbedId);
  const talkClip = laidOut.find((c) => c.sourceId === 's1').id;

  const sources = await done('get_caption_sources');
  assert.deepEqual([sources.enabled, sources.transcribed, sources.wholeEditFile], [true, true, undefined]);
  assert.deepEqual(sources.files.map((f) => [f.file, f.captions, f.tracks.length]), [['talk.mp4', { from: 'transcript' }, 0], ['subbed.mkv', { from: 'transcript' }, 1]]);
  assert.deepEqual(sources.files[1].clipIds, [subbedClip]);
  assert.deepEqual(sources.files[1].tracks[0], { trackIndex: 0, name: 'English', language: 'eng', usable: true });

  assert.equal(await refusal('set_clip_captions', { clipId: subbedClip, from: 'track', trackIndex: 3 }), 'subbed.mkv has no subtitle track 3. Read get_caption_sources for its tracks.');
  assert.equal(
    await refusal('set_clip_captions', { clipId: talkClip, from: 'track' }),
    'talk.mp4 has no subtitle track with text. Add a subtitle file with import_subtitles instead.',
  );
  const track = await done('set_clip_captions', { clipId: subbedClip, from: 'track' });
  assert.equal(track.message, 'subbed.mkv now shows that subtitle track (one undo step); every clip of that file follows it.');
  assert.deepEqual(track.files, [{ sourceId: subbedId, captions: { from: 'track', trackIndex: 0, name: 'English', cues: 1 } }]);
  const none = await done('set_clip_captions', { clipId: talkClip, from: 'none' });
  assert.equal(none.message, 'talk.mp4 now shows no captions (one undo step); every clip of that file follows it.');
  // Only the track's cue is left, where its clip plays it.
  const shown = (await done('get_caption_blocks')).blocks;
  assert.deepEqual(shown.map((b) => b.text), ['A line from the track']);
  assert.ok(Math.abs(shown[0].start - (subbedStart + 0.2)) < 0.05, `the track's cue at ${shown[0].start} s, its clip at ${subbedStart} s`);
  assert.equal((await done('set_clip_captions', { clipId: talkClip, from: 'none' })).message, 'talk.mp4 already shows those captions.');
  await waitFor('both choices in the project file', () => {
    const videos = savedCaptions().videos ?? {};
    return videos.s1?.kind === 'none' && videos[subbedId]?.kind === 'track';
  }, 15_000);
  assert.deepEqual(historyLabels().filter((l) => l === 'Captions from'), ['Captions from', 'Captions from']);
  const back = await done('set_clip_captions', { clipId: talkClip, from: 'transcript' });
  assert.equal(back.message, 'talk.mp4 now shows its transcript captions (one undo step); every clip of that file follows it.');
  // The transcript's words are a second apart, so each pause starts a caption of its own.
  const restored = (await done('get_caption_blocks')).blocks;
  assert.deepEqual([restored[0].text, restored[0].first, restored.at(-1).text], ['Hello', { line: 1, word: 1 }, 'A line from the track']);

  // The export as it would start with the settings given, while the project's own stay as they were.
  const outputBefore = readJson(path.join(desktop.appDataDir, 'projects', 'talk.json')).transcript.output;
  const settings = await client.callTool({
    name: 'get_export_settings',
    arguments: { projectId: 'talk', settings: { folder: mediaFolder, fileName: 'talk small', format: '.MKV', quality: 'small', resolution: 480, loudness: 'podcast' } },
  });
  assert.notEqual(settings.isError, true, text(settings));
  const summary = toolJson(settings);
  assert.deepEqual(
    [summary.exportable, summary.outputPath, summary.fileExists, summary.kind, summary.quality, summary.loudness, summary.resolution, summary.details.container],
    [true, path.join(mediaFolder, 'talk small.mkv'), false, 'video', 'small', 'podcast', 480, 'mkv'],
  );
  assert.ok(summary.estimatedBytes > 0 && summary.durationSec > 10, JSON.stringify(summary));
  assert.match(summary.summary, /^MKV · /);
  const existing = toolJson(await client.callTool({ name: 'get_export_settings', arguments: { projectId: 'talk', settings: { folder: mediaFolder, fileName: 'talk cut' } } }));
  assert.deepEqual([existing.outputPath, existing.fileExists], [path.join(mediaFolder, 'talk cut.mp4'), true]);
  const sound = await client.callTool({ name: 'get_export_settings', arguments: { projectId: 'talk', settings: { format: 'wav', subtitleTrack: true } } });
  assert.deepEqual([sound.isError, text(sound)], [true, 'subtitleTrack applies to video files; pick a video format first.']);
  assert.deepEqual(readJson(path.join(desktop.appDataDir, 'projects', 'talk.json')).transcript.output, outputBefore);

  // Fills and graphics as the Elements panel makes them: each answer names the clip once it is there.
  const savedSources = () => readJson(path.join(desktop.appDataDir, 'projects', 'talk.json')).transcript.sources;
  assert.equal(text(await call('create_fill', { fill: { kind: 'color', color: 'red' }, at: 1 })), 'Fill color or gradient is invalid.');
  const fill = await done('create_fill', { fill: { kind: 'color', color: '#FF0000' }, at: 1 });
  assert.equal(fill.message, 'Fill clip created.');
  assert.equal((await done('set_fill', { clipId: fill.clipId, fill: { kind: 'color', color: '#ff0000' } })).message, 'Clip already uses that fill.');
  assert.equal((await done('set_fill', { clipId: fill.clipId, fill: { kind: 'color', color: '#0000ff' } })).message, 'Fill updated.');
  assert.deepEqual((await done('list_fills')).fills.map((f) => f.solidColor).sort(), ['#0000ff', '#ff0000']);
  const graphics = await done('list_graphics');
  const arrow = graphics.presets.find((p) => p.look && !p.look.filled);
  assert.equal(text(await call('insert_graphic', { presetId: 'no-such-graphic', at: 0 })), 'Unknown bundled graphic preset.');
  const inserted = await done('insert_graphic', { presetId: arrow.id, at: 0.5 });
  assert.equal(inserted.message, 'Graphic inserted.');
  assert.equal(text(await call('set_graphic_look', { clipId: fill.clipId, look: { color: '#00ff00' } })), 'This clip is not a graphic whose color and thickness can change.');
  assert.equal((await done('set_graphic_look', { clipId: inserted.clipId, look: { color: '#00ff00', thickness: 80 } })).message, 'Graphic updated.');
  const clipsNow = (await done('get_timeline')).clips;
  const sourceOfClip = (id) => savedSources().find((s) => s.id === clipsNow.find((c) => c.id === id)?.sourceId);
  await waitFor('the fill and the graphic in the project file', () =>
    sourceOfClip(fill.clipId)?.solidColor === '#0000ff' && sourceOfClip(inserted.clipId)?.elementGraphic?.look?.color === '#00ff00', 15_000);
  // The graphic's first picture stays in the media pool beside the redrawn one.
  assert.ok((await done('list_graphics')).graphics.some((g) => g.graphicId === arrow.id && g.look.thickness === 80 && g.look.color === '#00ff00'));
  assert.deepEqual(historyLabels().filter((l) => /^(fill|graphics) /.test(l)), ['fill create', 'fill set', 'graphics insert', 'graphics look']);
  const models = [await done('background_removal_model'), await done('audio_enhancement_model')];
  assert.deepEqual([typeof models[0].status, models[1].available, models[1].fallbackEnhancerAvailable], ['string', true, true]);
});

test("the assistant finds the footage's silence, normalizes the clip and removes the silence, each one undoable step", async () => {
  const call = async (name, args = {}) => client.callTool({ name, arguments: { projectId: 'quiet', ...args } }, undefined, { timeout: 120_000 });
  const opened = await call('open_project');
  assert.notEqual(opened.isError, true, text(opened));
  const duration = async () => toolJson(await call('get_timeline')).durationSec;
  assert.equal(await duration(), 6);

  assert.equal(text(await call('find_silences', { settings: { loudest: -30 } })),
    'Unknown silence setting loudest. Use thresholdDb, minSilenceSec, ignoreNoisesShorterThanSec, keepAfterSpeechSec, keepBeforeSpeechSec.');
  let found = toolJson(await call('find_silences', { settings: { minSilenceSec: 1 }, waitSec: 40 }));
  for (let i = 0; found.status === 'analysing' && i < 10; i += 1) found = toolJson(await call('silence_status'));
  assert.equal(found.status, 'ready', JSON.stringify(found));
  assert.equal(found.file, 'quiet.mp4');
  assert.equal(found.settings.minSilenceSec, 1);
  assert.equal(found.silences.length, 1);
  const [silence] = found.silences;
  assert.ok(silence.sourceStart >= 2 && silence.sourceEnd <= 4 && silence.durationSec > 1, JSON.stringify(silence));
  assert.equal(text(await call('remove_silences', { skip: ['nope'] })), 'Unknown silence id nope. Call find_silences again and use its ids.');

  // The tone peaks near -3 dBTP, so a -9 dBTP target halves its volume.
  const normalized = await call('normalize_clip_audio', { clipId: 'c1', mode: 'peak', target: -9 });
  assert.notEqual(normalized.isError, true, text(normalized));
  const level = toolJson(normalized);
  assert.equal(level.mode, 'peak');
  assert.ok(level.volume > 30 && level.volume < 80, JSON.stringify(level));
  assert.ok(Math.abs(level.measurement.truePeak + level.gainDb - -9) < 0.1, JSON.stringify(level));
  assert.equal(toolJson(await call('get_timeline')).durationSec, 6);

  const removed = toolJson(await call('remove_silences'));
  assert.deepEqual([removed.message, removed.changed], ['Removed silences.', true]);
  assert.ok(Math.abs((await duration()) - (6 - found.removedSec)) < 0.05);
  assert.ok((await duration()) < 5);
  const undone = await call('undo');
  assert.notEqual(undone.isError, true, text(undone));
  assert.equal(await duration(), 6);
  const historyFile = path.join(desktop.appDataDir, 'projects', 'quiet.ai-history');
  const labels = await waitFor('the AI history of every step', () => {
    const changes = existsSync(historyFile) ? readJson(historyFile).changes.map((c) => c.label) : [];
    return changes.length === 3 && changes;
  });
  assert.deepEqual(labels, ['Normalize clip audio', 'Remove silences', 'Undo']);
});

test("the assistant runs the editor's own speech enhancement and background removal on a clip: it follows, cancels and bypasses them", async () => {
  const { call, done, refusal } = toolsOn('quiet');
  const savedClip = () => readJson(path.join(desktop.appDataDir, 'projects', 'quiet.json')).transcript.clips[0];
  const finished = (name) => waitFor(`${name} to finish`, async () => {
    const status = await done(name, { clipId: 'c1' });
    return status.job?.status !== 'running' && status;
  }, 120_000);
  // The inspector is folded away: the jobs are the editor's, not its panel's.
  const panels = await done('set_editor_panels', { inspectorCollapsed: true });
  assert.equal(panels.inspectorCollapsed, true);

  assert.equal(await refusal('start_audio_enhancement', { clipId: 'nope' }), 'Clip or source was not found.');
  const started = await done('start_audio_enhancement', { clipId: 'c1' });
  assert.deepEqual([started.message, started.clipId, started.strength], ['Audio enhancement started.', 'c1', 100]);
  assert.equal(await refusal('start_audio_enhancement', { clipId: 'c1' }), 'Audio enhancement is already running for this clip.');
  assert.equal((await done('audio_enhancement_status', { clipId: 'c1' })).job.status, 'running');
  assert.equal((await done('cancel_audio_enhancement', { clipId: 'c1' })).cancelled, true);
  assert.deepEqual(await done('audio_enhancement_status', { clipId: 'c1' }), { job: { status: 'cancelled' }, enhancement: null });
  assert.equal(await refusal('cancel_audio_enhancement', { clipId: 'c1' }), 'No audio-enhancement job is running for this clip.');
  assert.equal(await refusal('bypass_audio_enhancement', { clipId: 'c1', bypassed: true }), 'This clip has no processed audio to bypass.');

  await done('start_audio_enhancement', { clipId: 'c1' });
  const enhanced = await finished('audio_enhancement_status');
  assert.deepEqual(enhanced, { job: { status: 'complete', stage: 'Audio enhancement complete' }, enhancement: { strength: 100, bypassed: false, active: true, ready: true } });
  const first = await waitFor('the enhancement in the project file', () => savedClip().audioEnhancement ?? null, 15_000);
  assert.match(first.path, /\/enhanced-audio\/speech-[0-9a-f-]{36}\.wav$/);
  assert.equal((await done('bypass_audio_enhancement', { clipId: 'c1', bypassed: true })).bypassed, true);
  await waitFor('the original sound chosen in the project file', () => savedClip().audioEnhancement?.bypassed === true, 15_000);
  // A new strength remixes the kept denoised sound into a new result.
  const configured = await done('configure_audio_enhancement', { clipId: 'c1', strength: 30 });
  assert.equal(configured.strength, 30);
  const remixed = await finished('audio_enhancement_status');
  assert.equal(remixed.job.status, 'complete', JSON.stringify(remixed));
  assert.equal(remixed.enhancement.strength, 30);
  const second = await waitFor('the new strength in the project file', () => savedClip().audioEnhancement?.strength === 30 && savedClip().audioEnhancement, 15_000);
  assert.notEqual(second.path, first.path);
  if (first.denoisedPath !== undefined) assert.equal(second.denoisedPath, first.denoisedPath);
  assert.deepEqual(toolJson(await call('get_timeline')).clips[0].processing, {
    audioEnhancement: { available: true, bypassed: false, strength: 30, denoisedAvailable: first.denoisedPath !== undefined },
  });
  // The cancelled run left nothing behind: the folder holds only what the two results name.
  const kept = new Set([first.path, first.denoisedPath, second.path, second.denoisedPath].filter(Boolean).map((p) => path.basename(p)));
  assert.deepEqual(readdirSync(path.dirname(first.path)).filter((f) => !kept.has(f)), []);

  // Background removal is the same job the inspector runs: the worker takes it up on the shipped
  // model (it runs on past this test; the application's exit ends it).
  assert.equal((await done('start_background_removal', { clipId: 'c1' })).message, 'Background removal started.');
  const running = await waitFor('the removal under way, or its failure', async () => {
    const status = await done('background_removal_status', { clipId: 'c1' });
    return (status.job?.display?.code === 'removingBackground' || status.error !== null) && status;
  }, 120_000);
  assert.equal(running.error, null, JSON.stringify(running));
  assert.equal(await refusal('bypass_background_removal', { clipId: 'c1', bypassed: true }), 'This clip has no valid video background-removal result.');
  assert.equal(savedClip().backgroundRemoval, undefined);
  const labels = readJson(path.join(desktop.appDataDir, 'projects', 'quiet.ai-history')).changes.map((c) => c.label);
  assert.deepEqual(labels.slice(3), ['processing audio bypass']);
  // The removal is cancelled, not left to run on: the next case quits the application, whose exit
  // waits for the worker, and a whole removal takes minutes of processor time on a small machine.
  assert.equal((await done('cancel_background_removal', { clipId: 'c1' })).cancelled, true);
  const stopped = await waitFor('the removal to stop', async () => {
    const status = await done('background_removal_status', { clipId: 'c1' });
    return status.job === null && status;
  }, 20_000);
  assert.equal(stopped.result, null);
  assert.equal(await refusal('cancel_background_removal', { clipId: 'c1' }), 'No background-removal job is running for this clip.');
});

test('a quit while a background removal runs ends its worker at once; a copy shipped with a broken tool server reports it in its self-check', async () => {
  const { done } = toolsOn('quiet');
  await done('start_background_removal', { clipId: 'c1' });
  const worker = await waitFor('the removal\'s worker', async () => {
    const status = await done('background_removal_status', { clipId: 'c1' });
    if (status.job?.display?.code !== 'removingBackground') return null;
    const found = spawnSync('pgrep', ['-P', String(app.child.pid), '-f', 'cutout --model'], { encoding: 'utf8' }).stdout.trim();
    return found === '' ? null : Number(found.split('\n')[0]);
  }, 120_000);
  await client.close();
  client = undefined;
  // The removal would run for minutes more; the quit neither waits for it nor leaves it running.
  const quitting = Date.now();
  app.child.kill('SIGTERM');
  await app.exited;
  assert.ok(Date.now() - quitting < 30_000, `the quit took ${Date.now() - quitting} ms`);
  assert.throws(() => process.kill(worker, 0), { code: 'ESRCH' });
  // The copy's own folder holds a tool server that writes a line that is not JSON.
  const folder = path.join(desktop.root, 'broken-app');
  mkdirSync(folder);
  const program = path.join(folder, 'lumen_quill');
  copyFileSync(appPath, program);
  chmodSync(program, 0o755);
  writeFileSync(path.join(folder, 'lumenquill-agent'), '#!/bin/sh\ncat >/dev/null\necho "starting up"\n');
  chmodSync(path.join(folder, 'lumenquill-agent'), 0o755);
  const copy = await desktop.launch({ program });
  page = await desktop.connect(copy.port);
  const check = await invokeIn(page, 'agent_mcp_check');
  assert.equal(check.ok, false);
  assert.match(check.error, /^Invalid MCP response: /);
  // The broken server was installed over the working copy, with the record naming the copy's folder.
  assert.deepEqual(readJson(path.join(path.dirname(installed), 'install.json')), { sidecarDir: folder });
  assert.ok(readFileSync(installed, 'utf8').includes('starting up'));
});
