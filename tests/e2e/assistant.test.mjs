// The assistant link end to end: the real application installs the real tool server into its data
// folder at start-up, an MCP client (the official SDK) starts that installed copy over stdio, and
// the application shows the connected client, answers its application-level requests through the
// bridge files, locks the window under a glow that breathes in steps, lets the user take over,
// lists the client in its connect dialog and its guide, and answers the window actions of the
// bridge.

import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { chooseMenuItem, invokeIn, openMenu, press, recordEvents, sleep, startDesktop, waitFor } from './desktop.mjs';
import { framesMade } from './pixels.mjs';
import { assistantDriver, Client, launchAssistant, readJson, shipped, StdioClientTransport, text, writeAssistantProjects } from './assistant_fixtures.mjs';

const PAUSE_TEXT =
  'The user took over Lumenquill. Stop now: make no more Lumenquill tool calls this turn. Tell ' +
  "the user you are paused and wait until they say to continue (they press Resume AI in " +
  "Lumenquill's activity snackbar first). Nothing from this refused call was done. A previously " +
  'accepted step may have finished during takeover; check its result before repeating it.';

let desktop;
let page;
let client;
let bridge;
let installed;
let appRequest, cardText;
/** A saved project that is not open, made by the requests test. */
let tripId;

before(async () => {
  desktop = await startDesktop();
  writeAssistantProjects(desktop);
  ({ page, bridge, installed } = await launchAssistant(desktop));
  ({ appRequest, cardText } = assistantDriver({ page, bridge }));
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
    // The glow round the locked window breathes about ten steps a second, not a new frame for each
    // of the display's: each one redraws the window, in software on a machine without a graphics
    // card (the status card's own changes add a few). A glow that stood still would make none.
    assert.equal(await page.evaluate(`document.querySelector('.agentGlow--active') !== null`), true);
    const frames = await framesMade(page, 3_000);
    assert.ok(frames >= 5 && frames <= 45, `${frames} frames in 3 s while the glow breathes`);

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
