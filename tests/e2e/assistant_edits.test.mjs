// An assistant edits the open project through the tool server the application installed (an MCP
// client of the official SDK, connected as the suite starts), with the editor's own commands and the
// revision guard: against the revision it read, the user's undo making it read again; a visual plan
// replacing the storyline, one against an older edit refused; clips duplicated, trimmed and moved and
// keyframes rewritten, read back by the names it set them with; groups opened in place, tracks
// deleted and preview frames saved only where it may; titles from saved styles, a clip's sound,
// crop and colour key and a group's look. Each edit is one step of the user's history. Silences
// removed from a transcribed project leave every word of it whole; a clip that carries words of its
// own, transcribed again and then copied on the timeline, pastes the words its stretch has now. A gap
// asked for where nothing follows changes nothing, and a word too short to take out of the video is
// refused before any cut is made. In a spoken project the user cuts a word by keys and the
// assistant another: Ctrl+Z takes back the assistant's step first, then the user's, Ctrl+Shift+Z
// brings both back, and the export heard again says neither. Each edit, a file added to the media
// pool and a cut the user made before them are on disk by the time the answer comes: the
// application killed at once loses none. An edit made while the projects folder is read-only is
// answered as made and not saved, with the reason, the user sees the failed save, and the next edit
// writes both.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { doubleClick, makeTestVideo, openProjectCard, press as pressIn, pressKey, projectFolders, showTranscriptView, startDesktop, transcriptWordBox, waitFor, writeProjectFile } from './desktop.mjs';
import { assistantDriver, connectAssistant, launchAssistant, readJson, TALK, text, toolJson, writeAssistantProjects } from './assistant_fixtures.mjs';
import { pocketsphinxContinuous, renderPhrases, sentenceFootage, wordErrors } from './speech_fixtures.mjs';

const STALE_REVISION =
  'The project changed in Lumenquill since you last read it (the user edited it, or a transcription finished), so ' +
  'nothing was done. Read it again (get_timeline, or get_transcript / find_silences for those tools) and re-plan ' +
  'this step against what is there now.';

const NOTHING_CHANGED =
  'Nothing changed: there is nothing to do there (for example, no clip at that time, a clip already at that position, or nothing left to undo).';

let desktop;
let page;
let client;
let bridge;
let installed;
let app;
let mediaFolder;
let bridgeRequest, cardText, toolsOn;

before(async () => {
  desktop = await startDesktop();
  mediaFolder = writeAssistantProjects(desktop);
  ({ app, page, bridge, installed } = await launchAssistant(desktop));
  client = await connectAssistant(desktop, installed);
  ({ bridgeRequest, cardText, toolsOn } = assistantDriver({ page, bridge, client }));
});

after(async () => {
  await client?.close().catch(() => undefined);
  await desktop?.stop();
});

/**
 * The assistant's turn ends, as its client's hooks report a turn and its end: the application stops
 * showing it working at once, not only once its last call is 15 seconds old.
 */
async function endTurn() {
  for (const state of ['working', 'stopped']) await client.callTool({ name: 'record_turn_state', arguments: { sessionId: 'e2e-turn', state } });
}

const clipCards = () =>
  page.evaluate(`[...document.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id]')].map((c) => c.dataset.clipId)`);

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
  await endTurn();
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
  // 0.5 s shows the frame from 0.48 s (frame 12), where the trim cuts.
  await call('trim_at', { at: 0.5, side: 'before' });
  await waitFor('the cards in their new order', async () => JSON.stringify(await clipCards()) === JSON.stringify([copy, 'c1']));
  assert.deepEqual(await storyline(), [[copy, 0, 1.52, 0.48, 2], ['c1', 1.52, 3.12, 0, 1.6]]);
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

/** A project file of one whole-file clip of `file` with the given words (each [text, start, end]) as its transcript. */
function writeSpokenProject(id, file, durationSec, said) {
  const { projectsDir } = projectFolders(desktop);
  const info = { duration: durationSec, hasVideo: true, hasAudio: true, width: 320, height: 180, frameRate: 25 };
  writeProjectFile(projectsDir, {
    id,
    name: id,
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: file, proxyPath: file, info }],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: durationSec, transcript: null, mask: null, trimmedGaps: [] }],
      projectTranscript: { words: said.map(([word, start, end], i) => ({ id: `c1:${i}`, text: word, sourceId: 's1', sourceStart: start, sourceEnd: end, originClipId: 'c1' })) },
      cutIds: [],
      output: { width: 320, height: 180, fps: 25, quality: 'small' },
    },
  });
  return path.join(projectsDir, `${id}.json`);
}

/** The words of a project's transcript as the assistant reads them, in order. */
async function transcriptWords(projectId) {
  const answer = await client.callTool({ name: 'get_transcript', arguments: { projectId } });
  assert.notEqual(answer.isError, true, text(answer));
  // A transcript without a word shown comes without the numbered lines.
  const lines = answer.content[1]?.text.split('\n').slice(1) ?? [];
  return lines.flatMap((line) => line.replace(/^\d+\| /, '').split(' ').filter(Boolean));
}

test("the assistant's silence removal leaves every word of the transcript whole: a silence that reaches into a word is trimmed to the gap between the words", async () => {
  // Tones at 0.5–1.5, 3–4 and 6–7.5 s of an 8 s file. The words run past the tones as a recogniser
  // places them: the quiet the level finds after each tone reaches into the word that ends there or
  // starts after it.
  const file = path.join(mediaFolder, 'spoken.mp4');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc=d=8:r=25:s=320x180', '-f', 'lavfi', '-i',
    "aevalsrc='if(between(t,0.5,1.5)+between(t,3,4)+between(t,6,7.5),0.5*sin(2*PI*440*t),0)':s=48000:d=8", '-shortest', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', file]);
  const SAID = [['alpha', 0.45, 1.75], ['beta', 2.85, 4.2], ['gamma', 5.8, 7.5]];
  const projectFile = writeSpokenProject('spoken', file, 8, SAID);
  const { done } = toolsOn('spoken');
  assert.equal((await done('open_project')).editorReady, true);
  assert.deepEqual(await transcriptWords('spoken'), ['alpha', 'beta', 'gamma']);

  const defaults = { thresholdDb: -36, minSilenceSec: 0.8, ignoreNoisesShorterThanSec: 0.15, keepAfterSpeechSec: 0.15, keepBeforeSpeechSec: 0.1 };
  let found = await done('find_silences', { settings: defaults, waitSec: 40 });
  for (let i = 0; found.status === 'analysing' && i < 10; i += 1) found = await done('silence_status');
  assert.equal(found.status, 'ready', JSON.stringify(found));
  // The quiet after "alpha" and around "gamma"'s start, less the paddings, ends at the words' edges.
  assert.deepEqual(found.silences.map((s) => [s.sourceStart, s.sourceEnd]), [[1.75, 2.85], [4.2, 5.8]]);

  assert.equal((await done('remove_silences')).changed, true);
  assert.deepEqual(await transcriptWords('spoken'), ['alpha', 'beta', 'gamma']);
  // The silences went, to whole frames inside them: 1.08 s and 1.6 s of the 8.
  assert.ok(Math.abs((await done('get_timeline')).durationSec - 5.32) < 0.01);
  const clips = await waitFor('the removal saved', () => {
    const saved = readJson(projectFile).transcript.clips;
    return saved.length === 3 && saved;
  }, 15_000);
  for (const [word, start, end] of SAID) assert.ok(clips.some((c) => c.in <= start && end <= c.out), `${word} ${start}–${end} lies whole in one of ${JSON.stringify(clips.map((c) => [c.in, c.out]))}`);
});

test("a clip pasted from the transcript, transcribed again and then copied on the timeline, pastes the words its stretch has now: none twice, none the new run replaced", async () => {
  // Two phrases with known word times. c2, pasted from the transcript after c1, plays the first
  // phrase again and carries the words of that stretch as its own, "projects" as a proofread left it.
  const sound = path.join(mediaFolder, 'retake.wav');
  const truth = renderPhrases(['please open the project', 'save a copy of the file'], [0.5, 1, 0.5], sound, { rate: 22050 });
  const file = path.join(mediaFolder, 'retake.mkv');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', `color=c=gray:s=320x180:r=25:d=${truth.duration}`,
    '-i', sound, '-map', '0:v', '-map', '1:a', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'pcm_s16le', file]);
  const said = truth.words.map((w) => [w.text === 'project' ? 'projects' : w.text, w.start, w.end]);
  const projectFile = writeSpokenProject('retake', file, truth.duration, said);
  const [first, second] = truth.phrases;
  const stretch = [Math.max(0, first.onset - 0.2), (first.end + second.onset) / 2];
  const own = said.filter(([, start]) => start >= stretch[0] && start < stretch[1]);
  const written = readJson(projectFile);
  written.transcript.clips.push({
    id: 'c2', sourceId: 's1', in: stretch[0], out: stretch[1], mask: null, trimmedGaps: [],
    transcript: { sourceId: 's1', duration: stretch[1] - stretch[0], words: own.map(([word, start, end], i) => ({ i, text: word, start, end })), segments: [] },
  });
  writeFileSync(projectFile, JSON.stringify(written));
  const saved = () => readJson(projectFile).transcript;
  const { call, done } = toolsOn('retake');
  assert.equal((await done('open_project')).editorReady, true);
  assert.deepEqual(await transcriptWords('retake'), [...said, ...own].map(([word]) => word));

  // Transcribed again with the built-in engine, whose pack the setup prompt installs from the system's model.
  if ((await call('transcribe_project', { mode: 'all' })).isError) {
    await endTurn();
    await pressIn(page, 'install', '.lq-local-setup [data-setup-action="install"]');
  }
  await waitFor('the new transcript', async () => (await done('transcription_status', { waitSec: 10 })).status === 'done', 180_000, 500);
  const heard = await waitFor('the new words saved', () => {
    const words = saved().projectTranscript.words;
    return !words.some((w) => w.text === 'projects') && words;
  }, 15_000);
  const inStretch = heard.filter((w) => w.sourceStart >= stretch[0] && w.sourceEnd <= stretch[1]).sort((a, b) => a.sourceStart - b.sourceStart).map((w) => w.text);
  assert.ok(inStretch.length >= 3, `the engine heard ${JSON.stringify(heard.map((w) => w.text))}`);
  const before = await transcriptWords('retake');
  assert.deepEqual(before.slice(-inStretch.length), inStretch);

  assert.equal((await done('copy_timeline_clips', { clipIds: ['c2'] })).copied, 1);
  await done('paste_timeline_clips', { at: 0 });
  await waitFor('the pasted clip saved', () => saved().clips.length === 3, 15_000);
  // The copy plays its stretch's words as the project has them, ahead of the rest; the project
  // holds no word more than before.
  assert.deepEqual(await transcriptWords('retake'), [...inStretch, ...before]);
  assert.deepEqual(saved().projectTranscript.words, heard);
});

test('a gap at or past the end of the timeline, with nothing after it to move, changes nothing and leaves no step to undo', async () => {
  const file = path.join(mediaFolder, 'ends.mp4');
  makeTestVideo(file, 2);
  const projectFile = writeSpokenProject('ends', file, 2, []);
  const { done } = toolsOn('ends');
  assert.equal((await done('open_project')).editorReady, true);
  assert.equal((await done('set_magnetic_timeline', { enabled: false })).enabled, false);
  const storyline = () => readJson(projectFile).transcript.clips.map((c) => [c.id, c.in, c.out, c.gapAfterSec ?? 0]);
  const saved = JSON.stringify(storyline());
  for (const at of [2, 100, 500]) {
    const gap = await done('insert_gap', { at, seconds: 2 });
    assert.deepEqual([gap.changed, gap.message, gap.note], [false, NOTHING_CHANGED, undefined], `insert_gap at ${at}`);
  }
  const timeline = await done('get_timeline');
  assert.deepEqual([timeline.durationSec, timeline.canUndo], [2, false]);
  assert.equal(JSON.stringify(storyline()), saved);
  const historyFile = path.join(desktop.appDataDir, 'projects', 'ends.ai-history');
  assert.deepEqual(existsSync(historyFile) ? readJson(historyFile).changes.map((c) => c.label) : [], []);

  // Inside the clip the gap opens, as one step: the clip split at 1 s, its second half 2 s later.
  const inside = await done('insert_gap', { at: 1, seconds: 2 });
  assert.deepEqual([inside.changed, inside.durationSec, inside.note], [true, 4, 'Undo with the undo tool (one step).']);
  await waitFor('the gap saved', () => JSON.stringify(storyline()) === JSON.stringify([['c1', 0, 1, 2], ['c2', 1, 2, 0]]), 15_000);
  assert.deepEqual(readJson(historyFile).changes.map((c) => c.label), ['gap insert']);
  await done('undo');
  await waitFor('the gap undone', () => JSON.stringify(storyline()) === saved, 15_000);
  assert.equal((await done('set_magnetic_timeline', { enabled: true })).enabled, true);
});

test('cut_words refuses up front a word too short to take out of the video, and an apply of it alone says so', async () => {
  // "a" lasts 50 ms between words that touch it: at 25 fps the frames of "save" and "copy" cover it.
  const file = path.join(mediaFolder, 'short.mp4');
  makeTestVideo(file, 4);
  const SAID = [['save', 1, 1.42], ['a', 1.42, 1.47], ['copy', 1.47, 1.9], ['now', 2.5, 2.9]];
  const projectFile = writeSpokenProject('short', file, 4, SAID);
  const { done } = toolsOn('short');
  assert.equal((await done('open_project')).editorReady, true);
  const read = async () => {
    const answer = await client.callTool({ name: 'get_transcript', arguments: { projectId: 'short' } });
    assert.notEqual(answer.isError, true, text(answer));
    return answer.content[1].text.split('\n');
  };
  const [marker, line] = await read();
  assert.equal(line, '1| save a copy now');
  const TOO_SHORT = 'Nothing was cut: the selected words are too short to take out of the video.';
  const refused = [{ atSec: 1.42, text: 'a', error: TOO_SHORT }];
  const preview = await done('cut_words', { marks: `${marker}\n1| save [[a]] copy [[now]]` });
  assert.deepEqual([preview.removals.map((r) => r.text), preview.refused], [['now'], refused]);

  const alone = await done('cut_words', { marks: `${marker}\n1| save [[a]] copy now`, apply: true });
  assert.deepEqual(alone, { applied: true, cuts: 0, refused, message: TOO_SHORT });
  assert.deepEqual(await read(), [marker, line]);
  assert.equal((await done('get_timeline')).canUndo, false);
  assert.deepEqual(readJson(projectFile).transcript.clips.map((c) => [c.in, c.out]), [[0, 4]]);

  // With a word that can go, that one is cut as one step and the short one is listed as refused.
  const both = await done('cut_words', { marks: `${marker}\n1| save [[a]] copy [[now]]`, apply: true });
  assert.deepEqual([both.cuts, both.refused], [1, refused]);
  assert.deepEqual(await transcriptWords('short'), ['save', 'a', 'copy']);
  const clips = await waitFor('the cut saved', () => {
    const saved = readJson(projectFile).transcript.clips.map((c) => [c.in, c.out]);
    return JSON.stringify(saved) !== '[[0,4]]' && saved;
  }, 15_000);
  // "save a copy" plays whole; of "now" no more than the frame the kept padding before it ends on.
  assert.ok(clips.some(([from, to]) => from <= 1 && 1.9 <= to), JSON.stringify(clips));
  assert.ok(clips.every(([from, to]) => to < 2.5 + 1 / 25 || from >= 2.9), JSON.stringify(clips));
  assert.deepEqual(readJson(path.join(desktop.appDataDir, 'projects', 'short.ai-history')).changes.map((c) => c.label), ['Cut words']);
});

/** The transcript's words as the editor of `on` shows them, cut ones left out. */
const shownWords = (on) => on.evaluate(`[...document.querySelectorAll('.docEditor .docWord')].map((w) => w.textContent.trim())`);

/** The user cuts the transcript's shown word `index`, which reads `word`: a double click on it and Delete. */
async function userCuts(index, word) {
  const box = await waitFor(`the word "${word}"`, () => transcriptWordBox(page, index));
  const at = { x: (box.left + box.right) / 2, y: box.y };
  await doubleClick(page, at);
  const selected = `[...document.querySelectorAll('.docEditor .docSelection .docWord')].map((w) => w.textContent.trim())`;
  await waitFor(`"${word}" selected`, async () => JSON.stringify(await page.evaluate(selected)) === JSON.stringify([word]));
  await pressKey(page, 'Delete', 'Delete', 46);
  await waitFor(`"${word}" gone from the transcript`, async () => !(await shownWords(page)).includes(word));
}

test("the user's cut and the assistant's in one spoken project: Ctrl+Z takes back the assistant's first, then the user's, Ctrl+Shift+Z brings both back, and the export says neither word", async () => {
  const folder = path.join(mediaFolder, 'said');
  mkdirSync(folder, { recursive: true });
  const SAID = [['please', 'open', 'the', 'project'], ['save', 'a', 'copy', 'now']];
  const { speech, video, duration, heard } = sentenceFootage(folder, SAID, { lead: 0.5, inside: 0.35, between: [0.8], near: 0.3 }, 25);
  const projectFile = writeSpokenProject('said', video, duration, speech.words.map((w) => [w.text, w.start, w.end]));
  const CUT = ['please', 'now'];
  const { call, done } = toolsOn('said');
  assert.equal((await done('open_project')).editorReady, true);
  await endTurn();
  await waitFor('the assistant to stop working', async () => (await cardText()) === null, 40_000);
  await showTranscriptView(page);
  await userCuts(0, 'please');

  const read = await call('get_transcript');
  const [marker, line] = read.content[1].text.split('\n');
  assert.equal(line, '1| open the project save a copy now');
  await done('cut_words', { marks: `${marker}\n1| open the project save a copy [[now]]`, apply: true });
  const cutWords = () => readJson(projectFile).transcript.cutIds.map((id) => speech.words[Number(id.split('@@')[0].split(':')[1])].text).sort();
  assert.deepEqual(cutWords(), ['now', 'please']);

  await endTurn();
  await waitFor('the assistant to stop working', async () => (await cardText()) === null, 40_000);
  const notices = () => page.evaluate(`[...document.querySelectorAll('.lq-snackbars > *')].map((n) => n.innerText.replace(/\\s+/g, ' ').trim())`);
  // Each key press and the words cut after it; the notice the assistant's step leaves when undone.
  const steps = [
    ['Ctrl+Z', 2, ['please'], 'Undid an AI step: Cut words.'],
    ['Ctrl+Z', 2, [], null],
    ['Ctrl+Shift+Z', 10, ['please'], null],
    ['Ctrl+Shift+Z', 10, ['now', 'please'], null],
  ];
  for (const [keys, modifiers, cut, notice] of steps) {
    await pressKey(page, 'z', 'KeyZ', 90, modifiers);
    await waitFor(`${keys} saved, cutting ${JSON.stringify(cut)}`, () => JSON.stringify(cutWords()) === JSON.stringify(cut), 15_000);
    if (notice) await waitFor(`the notice "${notice}"`, async () => (await notices()).some((n) => n.startsWith(notice)));
  }

  // The edit plays every word but the two cut ones, whole, as they were spoken.
  const timeline = await done('get_timeline');
  const plays = (w) => timeline.clips.some((c) => c.sourceIn <= w.start && w.end <= c.sourceOut);
  for (const w of speech.words) assert.equal(plays(w), !CUT.includes(w.text), `${w.text} ${w.start}–${w.end} in ${JSON.stringify(timeline.clips.map((c) => [c.sourceIn, c.sourceOut]))}`);
  const started = await done('export_video', { settings: { folder, fileName: 'said-export.mp4' } });
  let status = await done('export_status', { waitSec: 30 });
  for (let i = 0; status.status === 'rendering' && i < 10; i += 1) status = await done('export_status', { waitSec: 30 });
  assert.equal(status.status, 'done', JSON.stringify(status));
  assert.equal(status.outputPath, started.outputPath);
  const probed = Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', status.outputPath], { encoding: 'utf8' }));
  assert.ok(Math.abs(probed - timeline.durationSec) <= 2 / 25, `the export lasts ${probed} s, the edit ${timeline.durationSec} s`);
  const again = pocketsphinxContinuous(status.outputPath).map((w) => w.text);
  assert.deepEqual(again.filter((w) => CUT.includes(w)), [], `the export says "${again.join(' ')}"`);
  const kept = heard.filter((w) => !CUT.includes(w.text)).map((w) => w.text);
  assert.equal(wordErrors(kept, again).hits, kept.length, `the export says "${again.join(' ')}" for "${kept.join(' ')}"`);
});

test("each edit is on disk when the assistant is told it is done, the user's cut made before it too: the window killed at once loses none", async () => {
  const projectFile = path.join(desktop.appDataDir, 'projects', 'talk.json');
  const saved = () => readJson(projectFile).transcript;
  const more = path.join(mediaFolder, 'more.mp4');
  makeTestVideo(more, 1);
  const { call, done } = toolsOn('talk');
  assert.equal((await done('open_project')).editorReady, true);
  await endTurn();
  await waitFor('the assistant to stop working', async () => (await cardText()) === null, 40_000);

  // The user cuts "first" in the transcript.
  await showTranscriptView(page);
  await userCuts(TALK.indexOf('first'), 'first');

  // Each answer is read against the file at once, with no wait for a later save.
  const read = await call('get_transcript');
  const [marker, , line] = read.content[1].text.split('\n');
  assert.equal(line, '2| This is um um the take.');
  const cutBase = (ids) => ids.map((id) => id.split('@@')[0]).sort();
  const edits = [
    ['cut_words', { marks: `${marker}\n2| This is [[um um]] the take.`, apply: true }, (doc) => assert.deepEqual(cutBase(doc.cutIds), ['w4', 'w5', 'w7'])],
    ['set_captions', { enabled: true }, (doc) => assert.equal(doc.captions?.enabled, true)],
    ['split_at', { at: 1 }, (doc) => assert.deepEqual(doc.clips.slice(0, 2).map((c) => [c.in, c.out]), [[0, 1], [1, doc.clips[1].out]])],
    // The media pool is no step of the undo history, and saved all the same.
    ['add_media', { paths: [more] }, (doc) => assert.deepEqual(doc.sources.map((m) => m.sourcePath), [path.join(mediaFolder, 'talk.mp4'), more])],
  ];
  for (const [name, args, check] of edits) {
    await done(name, args);
    check(saved());
  }
  // The application is killed the moment the last answer came; the assistant's turn ends, and the
  // user opens the project again.
  process.kill(app.child.pid, 'SIGKILL');
  await app.exited;
  await endTurn();

  ({ app, page } = await launchAssistant(desktop));
  await openProjectCard(page, 'Talk');
  await showTranscriptView(page);
  const kept = TALK.filter((word, i) => ![4, 5, 7].includes(i));
  await waitFor('the transcript as it was left', async () => JSON.stringify(await shownWords(page)) === JSON.stringify(kept), 30_000);
  await waitFor('the application to answer the tool server', async () => (await call('get_timeline')).isError !== true, 60_000, 250);
  const reopened = await done('get_timeline');
  assert.deepEqual(reopened.clips.slice(0, 2).map((c) => [c.start, c.end]), [[0, 1], [1, reopened.clips[1].end]]);
  assert.equal(reopened.captions?.enabled, true, JSON.stringify(reopened.captions));
  assert.deepEqual((await done('get_media')).media.map((m) => m.file), ['talk.mp4', 'more.mp4']);
});

/**
 * Makes `folder` read-only, for root too (a read-only view of it mounted over it where that can be
 * done); answers its undoing, or null where root cannot mount one.
 */
function readOnlyFolder(folder) {
  try {
    execFileSync('mount', ['--bind', folder, folder], { stdio: 'ignore' });
    try {
      execFileSync('mount', ['-o', 'remount,bind,ro', folder, folder], { stdio: 'ignore' });
      return () => execFileSync('umount', [folder]);
    } catch {
      execFileSync('umount', [folder]);
    }
  } catch {
    // No mount here: the folder's mode stops any user but root.
  }
  if (process.getuid?.() === 0) return null;
  chmodSync(folder, 0o555);
  return () => chmodSync(folder, 0o755);
}

test('an edit the project file cannot take is answered as made in the open project and not saved, with the reason; the user sees the failed save, and the next edit saves both', async (t) => {
  const projects = path.join(desktop.appDataDir, 'projects');
  const savedClips = () => readJson(path.join(projects, 'talk.json')).transcript.clips.map((c) => [c.in, c.out]);
  const { call, done } = toolsOn('talk');
  const before = await done('get_timeline');
  const onDisk = savedClips();
  const [first, second] = before.clips.filter((c) => c.index !== undefined && c.end - c.start >= 0.6);
  const middle = (clip) => Math.round((clip.start + clip.end) * 500) / 1000;
  const notices = () => page.evaluate(`[...document.querySelectorAll('.lq-snackbar-message')].map((m) => m.textContent)`);
  const FAILED = 'Lumenquill could not save your project. Please try again.';

  const release = readOnlyFolder(projects);
  if (!release) {
    t.skip('root cannot mount a read-only view of the projects folder here');
    return;
  }
  let split;
  try {
    split = await call('split_at', { at: middle(first) });
    await waitFor('the failed save shown to the user', async () => (await notices()).some((n) => n.includes(FAILED) && /read-only|permission/i.test(n)));
  } finally {
    release();
  }
  // A success: the cut is made, and an assistant that made it again would cut twice.
  assert.notEqual(split.isError, true, text(split));
  const reply = toolJson(split);
  assert.equal(reply.saved, false, text(split));
  assert.match(reply.saveError, /read-only|permission/i);
  assert.match(reply.message, /.+ The change is made in the project open in Lumenquill, but the project could not be saved \(.*\)\. Do not make the change again\./s);
  assert.equal((await done('get_timeline')).clips.length, before.clips.length + 1);
  assert.deepEqual(savedClips(), onDisk);

  const next = await done('split_at', { at: middle(second) });
  assert.equal(next.saved, undefined, JSON.stringify(next));
  assert.equal(savedClips().length, onDisk.length + 2);
  await waitFor('the failed-save notice gone', async () => !(await notices()).some((n) => n.includes(FAILED)));
});
