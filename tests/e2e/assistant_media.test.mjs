// An assistant works on a project's words and sound through the tool server the application
// installed (an MCP client of the official SDK, connected as the suite starts): it cuts words it read
// in the transcript, and the export it starts is shorter by their time and is that project's alone;
// it reads and splits the captions, picks where each file's captions come from and reads the export
// as it would start; it finds the footage's silence, normalizes the clip and removes the silence; it
// runs the speech enhancement and background removal, following, cancelling and bypassing them. A
// camera whose voice is on its second sound stream is transcribed from that stream, and the project
// the tool server makes of it speaks in its export.
// Last, a quit while a background removal runs ends its worker at once, and a copy of the
// application shipped with a broken tool server reports it in its self-check.

import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { appPath, invokeIn, makeTestVideo, startDesktop, waitFor } from './desktop.mjs';
import { assistantDriver, connectAssistant, launchAssistant, readJson, TALK, TALK_AT, TALK_WORD, text, toolJson, writeAssistantProjects } from './assistant_fixtures.mjs';
import { pocketsphinxContinuous, renderPhrases, scriptWords } from './speech_fixtures.mjs';

let desktop;
let app;
let page;
let client;
let installed;
let mediaFolder;
let toolsOn;

before(async () => {
  desktop = await startDesktop();
  mediaFolder = writeAssistantProjects(desktop);
  ({ app, page, installed } = await launchAssistant(desktop));
  client = await connectAssistant(desktop, installed);
  ({ toolsOn } = assistantDriver({ page, client }));
});

after(async () => {
  await client?.close().catch(() => undefined);
  await desktop?.stop();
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

  // A folder that is not there, or a file standing where the folder should be, is refused before
  // any export starts.
  for (const folder of [path.join(mediaFolder, 'no such folder'), path.join(mediaFolder, 'talk.txt')]) {
    const refused = await client.callTool({ name: 'export_video', arguments: { projectId: 'talk', settings: { folder, fileName: 'talk cut' } } });
    assert.deepEqual([refused.isError, text(refused)], [true, 'The destination folder does not exist.'], folder);
  }
  assert.deepEqual(toolJson(await client.callTool({ name: 'export_status', arguments: { projectId: 'talk' } })), { status: 'idle' });
  assert.equal(existsSync(path.join(mediaFolder, 'no such folder')), false);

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
  // The export's settings are the project's own, and no step of the assistant's: an export is not an edit.
  await waitFor('the export settings in the project file', () => {
    const saved = readJson(path.join(desktop.appDataDir, 'projects', 'talk.json')).transcript.output;
    return saved.saveFolder === mediaFolder && saved.fileName === 'talk cut';
  }, 15_000);
  const again = await client.callTool({ name: 'export_video', arguments: { projectId: 'talk', settings: { folder: mediaFolder, fileName: 'talk cut' } } });
  assert.equal(text(again), `${output} already exists. Pass overwrite: true to replace it, or choose another fileName.`);
  const seconds = Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', output], { encoding: 'utf8' }));
  // Shorter by at least the two words' stretch and at most the pause between the kept words around them.
  const removed = 10 - seconds;
  assert.ok(removed >= TALK_AT(5) + TALK_WORD - TALK_AT(4) - 0.1, `removed ${removed} s`);
  assert.ok(removed <= TALK_AT(6) - (TALK_AT(3) + TALK_WORD) + 0.1, `removed ${removed} s`);
  // The export is Talk's: a project opened after it has neither an export to report nor its dialog.
  const exportDialogShown = () => page.evaluate(`document.querySelector('.lq-export-dialog') !== null`);
  assert.equal(await exportDialogShown(), true, 'the finished export shows in its dialog');
  assert.notEqual((await client.callTool({ name: 'open_project', arguments: { projectId: 'walk' } })).isError, true);
  assert.deepEqual(toolJson(await client.callTool({ name: 'export_status', arguments: { projectId: 'walk' } })), { status: 'idle' });
  assert.equal(await exportDialogShown(), false);
  assert.notEqual((await client.callTool({ name: 'open_project', arguments: { projectId: 'talk' } })).isError, true);
  assert.equal(toolJson(await client.callTool({ name: 'export_status', arguments: { projectId: 'talk' } })).status, 'done');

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
  assert.deepEqual(readJson(historyFile).changes.map((c) => c.label), ['Cut words', 'Restore words', 'Restore words']);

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

  // A style key the captions do not have refuses the whole call in the editor's words: the switch
  // beside it is not applied, as a later change saved to the file shows.
  assert.equal(await refusal('set_captions', { enabled: false, style: { glow: true } }), 'Unknown caption setting glow.');
  await done('set_captions', { fontSize: 70 });
  await waitFor('the later caption size in the project file', () => savedCaptions().style?.fontSize === 70, 15_000);
  assert.equal(savedCaptions().enabled, true);
  assert.equal(savedCaptions().style.glow, undefined);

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

// Festival's voice word by word with silences of known length, so that every word's onset is known.
const CAMERA_WORDS = ['my', 'brother', 'plays', 'every', 'night', 'beautiful', 'garden', 'telephone'];
const CAMERA_SILENCES = [0.6, 0.4, 0.4, 0.4, 1.5, 0.4, 0.4, 0.4, 0.6];

/** The true words that `heard` ({text, start}) holds within `near` seconds of their onsets. */
const heardWhereSpoken = (truth, heard, near) =>
  truth.filter((word) => heard.some((h) => scriptWords(h.text).includes(word.text) && Math.abs(h.start - word.start) < near));

test('a camera whose voice is on its second sound stream: transcribe_footage hears its words where spoken, and the project import_folder makes of it speaks them, a cut word gone from every stream', async () => {
  const call = async (name, args) => {
    const answer = await client.callTool({ name, arguments: args }, undefined, { timeout: 180_000 });
    assert.notEqual(answer.isError, true, `${name}: ${text(answer)}`);
    return toolJson(answer);
  };
  const folder = path.join(desktop.root, 'camera footage');
  mkdirSync(folder);
  const speech = renderPhrases(CAMERA_WORDS, CAMERA_SILENCES, path.join(desktop.root, 'camera voice.wav'), { rate: 48000 });
  const camera = path.join(folder, 'camera.mkv');
  const d = String(speech.duration);
  // The camera's first microphone was off.
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc2=s=320x180:r=30:d=${d}`, '-f', 'lavfi', '-i', `anullsrc=r=48000:cl=stereo:d=${d}`,
    '-i', speech.path, '-map', '0:v', '-map', '1:a', '-map', '2:a', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-t', d, camera]);
  const engine = await invokeIn(page, 'install_local_engine');
  assert.equal(engine.ok, true, engine.error);

  await call('scan_folder', { folder });
  await call('record_brief', { folder, contentType: 'talking', note: 'A camera with two microphones' });
  await call('transcribe_footage', { folder });
  const status = await waitFor('the footage transcription', async () => {
    const now = await call('transcription_status', { folder, waitSec: 20 });
    return now.status !== 'running' && now;
  }, 240_000, 0);
  assert.equal(status.status, 'done', JSON.stringify(status));
  const words = readJson(path.join(folder, '.lumenquill', 'transcripts.json')).files['camera.mkv'].words;
  const found = heardWhereSpoken(speech.words, words, 0.2);
  assert.ok(found.length >= CAMERA_WORDS.length / 2, `heard where spoken: ${found.map((w) => w.text)} of ${JSON.stringify(words)}`);

  // The project made of the folder plays the picture and each stream from a clip of its own, as
  // the application places such a file, and its export says the words where they were spoken.
  const sheet = await client.callTool({ name: 'orientation_sheet', arguments: { folder } });
  assert.notEqual(sheet.isError, true, text(sheet));
  await call('record_orientation', { folder, checks: [{ file: 'camera.mkv', turn: 0, evidence: 'the test card reads level, its text upright' }] });
  const imported = await call('import_folder', { folder, name: 'Camera' });
  const saved = () => readJson(path.join(desktop.appDataDir, 'projects', `${imported.projectId}.json`)).transcript;
  const doc = await waitFor('the sound streams in the saved project', () => {
    const now = saved();
    return (now.liftedClips ?? []).length === 2 && now;
  }, 30_000);
  const streamOf = (id) => doc.sources.find((s) => s.id === id)?.info.audioStreamIndex;
  assert.deepEqual(doc.liftedClips.map((c) => streamOf(c.sourceId)).sort(), [1, 2], JSON.stringify(doc.sources));
  assert.deepEqual(doc.clips.map((c) => c.audioEnabled), [false]);
  assert.deepEqual(doc.liftedClips.map((c) => [c.in, c.out]), [[doc.clips[0].in, doc.clips[0].out], [doc.clips[0].in, doc.clips[0].out]]);
  const tools = toolsOn(imported.projectId);
  // The words heard are the project's, beside the picture that now plays no sound of its own.
  const body = (await tools.call('get_transcript')).content.map((c) => c.text)[1].split('\n');
  const lines = body.slice(1).map((line) => line.replace(/^\d+\| /, '')).join(' ');
  assert.deepEqual(scriptWords(lines), words.flatMap((w) => scriptWords(w.text)), lines);
  // A word cut from the transcript leaves the picture and every stream's sound together.
  const cut = await tools.done('cut_words', { marks: body.map((line) => line.replace(' garden', ' [[garden]]')).join('\n'), apply: true });
  assert.equal(cut.cuts, 1, JSON.stringify(cut));
  const edit = await waitFor('the cut in the saved project', () => {
    const now = saved();
    return now.clips.length === 2 && now;
  }, 15_000);
  const kept = edit.clips.map((c) => [c.in, c.out]);
  for (const stream of [1, 2]) {
    assert.deepEqual(edit.liftedClips.filter((c) => streamOf(c.sourceId) === stream).map((c) => [c.in, c.out]), kept, `stream ${stream}`);
  }

  await tools.done('export_video', { settings: { folder: desktop.root, fileName: 'camera export' } });
  await waitFor('the export to finish', async () => {
    const now = await tools.done('export_status', { waitSec: 20 });
    assert.notEqual(now.status, 'failed', JSON.stringify(now));
    return now.status === 'done';
  }, 240_000, 0);
  const sound = path.join(desktop.root, 'camera export.wav');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-i', path.join(desktop.root, 'camera export.mp4'), '-map', '0:a:0', '-ac', '1', '-ar', '16000', sound]);
  // Each word where the edit plays its second of the file (the import trims the file's edges).
  const onEdit = (at) => {
    let start = 0;
    for (const [from, to] of kept) {
      if (at >= from && at < to) return start + at - from;
      start += to - from;
    }
    return null;
  };
  const played = speech.words.flatMap((w) => (onEdit(w.start) === null ? [] : [{ ...w, start: onEdit(w.start) }]));
  const recognised = pocketsphinxContinuous(sound);
  const heard = heardWhereSpoken(played, recognised, 0.1).map((w) => w.text);
  assert.deepEqual([played.some((w) => w.text === 'garden'), recognised.some((w) => w.text === 'garden')], [false, false], JSON.stringify(recognised));
  for (const word of ['beautiful', 'telephone']) assert.ok(heard.includes(word), `the export does not say "${word}" where the edit plays it: ${JSON.stringify(recognised)}`);
});

test('a quit while a background removal runs ends its worker at once; a copy shipped with a broken tool server reports it in its self-check', async () => {
  const { call, done } = toolsOn('quiet');
  const opened = await call('open_project');
  assert.notEqual(opened.isError, true, text(opened));
  await done('get_timeline');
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
