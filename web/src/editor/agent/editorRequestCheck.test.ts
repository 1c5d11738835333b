import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { installFakeCore, type FakeCore } from '../../core/testing';
import { carriesRevision, checkEditorRequest, isGuarded } from './editorRequestCheck';

const envelope = { version: 1 as const, requestId: 'r1', projectId: 'walk' };

// A system whose paths are at most 300 bytes long, so a path's length is judged by the system's own
// limit and counted in UTF-8 bytes.
const SYSTEM_PATH_LIMIT = 300;

describe('checkEditorRequest', () => {
  let core: FakeCore;
  beforeAll(() => {
    core = installFakeCore({ pathLimit: SYSTEM_PATH_LIMIT });
  });
  afterAll(() => core.uninstall());

  it.each([
    [[1], { ok: false, error: 'Invalid agent request.' }],
    [{ ...envelope, version: 2, command: 'get_timeline' }, { ok: false, error: 'Unsupported agent request format.', requestId: 'r1' }],
    [{ ...envelope, requestId: 'a b', command: 'get_timeline' }, { ok: false, error: 'Unsupported agent request format.' }],
    [{ ...envelope, projectId: 'other', command: 'get_timeline' }, { ok: false, error: 'This request is for a different project.', requestId: 'r1' }],
    [{ ...envelope, command: 'format_disk' }, { ok: false, error: 'Unknown command format_disk. Update Lumenquill.', requestId: 'r1' }],
    [{ ...envelope, command: 'get_transcript', fromLine: 0 }, { ok: false, error: 'fromLine and toLine must be whole numbers from 1.', requestId: 'r1' }],
    [{ ...envelope, command: 'get_transcript', fromLine: 4, toLine: 3 }, { ok: false, error: 'toLine must not be before fromLine.', requestId: 'r1' }],
    [
      { ...envelope, command: 'cut_words', marks: '  ' },
      { ok: false, error: "marks must be the transcript's revision marker line followed by numbered lines.", requestId: 'r1' },
    ],
    [{ ...envelope, command: 'cut_words', marks: 'x'.repeat(1_000_001) }, { ok: false, error: 'marks is too long.', requestId: 'r1' }],
    [{ ...envelope, command: 'cut_words', marks: '1| a', skip: [3] }, { ok: false, error: 'skip must be a list of keys from the preview.', requestId: 'r1' }],
    [{ ...envelope, command: 'export_transcript', format: 'pdf' }, { ok: false, error: 'format must be json, text or proofread-text.', requestId: 'r1' }],
    [{ ...envelope, command: 'get_source_transcript', sourceId: '' }, { ok: false, error: 'sourceId must name a media source in the project.', requestId: 'r1' }],
    [{ ...envelope, command: 'get_source_transcript', sourceId: 's1', startIndex: 1.5 }, { ok: false, error: 'startIndex must be a whole number from 0.', requestId: 'r1' }],
    [{ ...envelope, command: 'restore_cut', keys: ['1'] }, { ok: false, error: 'marker must be the revision marker line from get_cut_words.', requestId: 'r1' }],
    [
      { ...envelope, command: 'restore_cut', marker: 'm', keys: ['1'], parts: [{ key: '1', fromWord: 1, toWord: 1 }] },
      { ok: false, error: 'Give keys to restore whole runs or parts to restore some of their words, one or the other.', requestId: 'r1' },
    ],
    [
      { ...envelope, command: 'restore_cut', marker: 'm', parts: [{ key: '1', fromWord: 2, toWord: 1 }] },
      { ok: false, error: 'parts[].fromWord and toWord are 1-based word positions in the run, toWord not before fromWord.', requestId: 'r1' },
    ],
    [{ ...envelope, command: 'restore_cut', marker: 'm', parts: [7] }, { ok: false, error: 'parts[] must be {key, fromWord, toWord}.', requestId: 'r1' }],
    [{ ...envelope, command: 'hide_words', marker: 'm', from: { line: 1 } }, { ok: false, error: 'from.line and from.word must be whole numbers from 1.', requestId: 'r1' }],
    [{ ...envelope, command: 'hide_words', marker: 'm', from: 3 }, { ok: false, error: 'from must be {line, word} from get_transcript.', requestId: 'r1' }],
    [{ ...envelope, command: 'copy_words', marker: 'm', from: { line: 1, word: 1 }, cut: 'yes' }, { ok: false, error: 'cut must be true or false.', requestId: 'r1' }],
    [{ ...envelope, command: 'paste_words', marker: 'm', before: { line: 0, word: 1 } }, { ok: false, error: 'before.line and before.word must be whole numbers from 1.', requestId: 'r1' }],
    [{ ...envelope, command: 'save_text_preset', name: ' ', style: {} }, { ok: false, error: 'name must be from 1 to 80 characters.', requestId: 'r1' }],
    [{ ...envelope, command: 'save_text_preset', name: 'Big', style: { size: 3 } }, { ok: false, error: 'Unknown text setting size.', requestId: 'r1' }],
    [
      { ...envelope, command: 'hide_words', marker: 'm', from: { line: 2, word: 1 }, to: { line: 1, word: 5 } },
      { ok: false, error: 'to must not be before from.', requestId: 'r1' },
    ],
    [{ ...envelope, command: 'hide_words', marker: 'm', from: { line: 1, word: 1 }, hidden: 1 }, { ok: false, error: 'hidden must be true or false.', requestId: 'r1' }],
    [{ ...envelope, command: 'export', settings: [] }, { ok: false, error: 'settings must be an object.', requestId: 'r1' }],
    [
      { ...envelope, command: 'export', settings: { folder: 'exports' } },
      { ok: false, error: 'folder must be an absolute path of at most 1000 characters.', requestId: 'r1' },
    ],
    [{ ...envelope, command: 'export', settings: { colour: 'red' } }, { ok: false, error: 'Unknown export setting colour.', requestId: 'r1' }],
    ...([
      [{ format: 'avi' }, 'format must be mp4, mov, mkv, webm, mp3, wav, m4a, flac or opus.'],
      [{ quality: 'best' }, 'quality must be recommended, high, smaller or small.'],
      [{ loudness: 'loud' }, 'loudness must be streaming, podcast, broadcast or off.'],
      [{ encodingSpeed: 'slow' }, 'encodingSpeed must be faster, balanced or smaller.'],
      [{ resolution: 1000 }, 'resolution must be "match" or 2160, 1440, 1080, 720 or 480 (the short edge).'],
      [{ frameRate: 0.5 }, 'frameRate must be from 1 to 480.'],
      [{ subtitleTrack: 'yes' }, 'subtitleTrack must be true or false.'],
      [{ targetSizeMb: 0 }, 'targetSizeMb must be a number of megabytes above 0.'],
      [{ targetSizeMb: 20, quality: 'high' }, 'targetSizeMb picks its own settings; leave out quality and the other quality settings.'],
      [{ quality: 'high', sampleRate: 48000 }, 'quality picks a preset; the other quality settings make the export Custom. Give one or the other.'],
      [{ videoCodec: 'mpeg2' }, 'videoCodec must be h264, hevc, av1, vp9 or prores.'],
      [{ audioCodec: 'vorbis' }, 'audioCodec must be aac, mp3, opus, flac or pcm.'],
      [{ proresProfile: '4444' }, 'proresProfile must be proxy, lt, standard or hq.'],
      [{ rateControl: 'abr' }, 'rateControl must be quality, vbr or cbr.'],
      [{ sampleRate: 44100.5 }, 'sampleRate must be a whole number of Hz from 8000 to 192000, or null to match the source.'],
      [{ channels: 6 }, 'channels must be 1, 2 or null to match the source.'],
      [{ qualityNumber: '20' }, 'qualityNumber must be a number.'],
      [{ videoBitrateMbps: 0.05 }, 'videoBitrateMbps must be from 0.1 to 200.'],
      [{ audioBitrateKbps: 512 }, 'audioBitrateKbps must be from 32 to 320.'],
      [{ videoEncoder: 'h264_vaapi' }, 'videoEncoder must be null (Auto) or an encoder name such as libx264; get_export_settings lists the available ones.'],
    ] as const).flatMap(([settings, error]) =>
      ['export', 'export_settings'].map((command): [unknown, unknown] => [{ ...envelope, command, settings }, { ok: false, error, requestId: 'r1' }]),
    ),
    [{ ...envelope, command: 'import_custom_font', name: 'a.exe', dataBase64: 'AAAA' }, { ok: false, error: 'name must end in .ttf, .otf, .woff or .woff2.', requestId: 'r1' }],
    [
      { ...envelope, command: 'import_custom_font', name: 'a.TTF', dataBase64: 'AAA' },
      { ok: false, error: 'dataBase64 must be valid base64 for a font smaller than 10 MB.', requestId: 'r1' },
    ],
    [
      { ...envelope, command: 'import_custom_font', name: 'a.woff2', dataBase64: 'AA-_' },
      { ok: false, error: 'dataBase64 must be valid base64 for a font smaller than 10 MB.', requestId: 'r1' },
    ],
    [{ ...envelope, command: 'timeline_edit', edit: [] }, { ok: false, error: 'edit must be an object.', requestId: 'r1' }],
    [{ ...envelope, command: 'timeline_edit', edit: { action: 'fly' } }, { ok: false, error: 'Unknown timeline action fly.', requestId: 'r1' }],
    [
      { ...envelope, command: 'timeline_edit', edit: { action: 'sync_audio', referenceClipId: 'c1', clipId: 'c1' } },
      { ok: false, error: 'referenceClipId and clipId must be two different clips.', requestId: 'r1' },
    ],
    [
      { ...envelope, command: 'timeline_edit', edit: { action: 'set_effect', clipId: 'c1' } },
      { ok: false, error: 'Give zoom, blur, spotlight or colorGrade settings.', requestId: 'r1' },
    ],
    [
      { ...envelope, command: 'timeline_edit', edit: { action: 'add_effect', kind: 'blur', at: 1, blur: { shape: 'star' } } },
      { ok: false, error: 'blur.shape must be frame, rect or ellipse.', requestId: 'r1' },
    ],
    [
      { ...envelope, command: 'timeline_edit', edit: { action: 'add_effect', kind: 'zoomIn', at: 1, zoom: { amount: '150' } } },
      { ok: false, error: 'zoom.amount must be a number.', requestId: 'r1' },
    ],
    [
      { ...envelope, command: 'timeline_edit', edit: { action: 'add_effect', kind: 'glow', at: 1 } },
      { ok: false, error: 'kind must be zoomIn, zoomOut, blur, spotlight, colorGrade or keyframe.', requestId: 'r1' },
    ],
    [{ ...envelope, command: 'timeline_edit', edit: { action: 'split', at: -1 } }, { ok: false, error: 'at must be seconds on the timeline.', requestId: 'r1' }],
    [
      { ...envelope, command: 'timeline_edit', edit: { action: 'keyframes', clipId: 'c1', setting: 'x', keyframes: [] } },
      { ok: false, error: expect.stringMatching(/^setting must be one of positionX, positionY, scale,/), requestId: 'r1' },
    ],
    [
      { ...envelope, command: 'timeline_edit', edit: { action: 'keyframes', clipId: 'c1', setting: 'scale', keyframes: [{ at: 1, value: 2, ease: 'bounce' }] } },
      { ok: false, error: 'An Ease must be linear, easeIn, easeOut or easeInOut.', requestId: 'r1' },
    ],
    [
      { ...envelope, command: 'timeline_edit', edit: { action: 'keyframes', clipId: 'c1', setting: 'scale', keyframes: Array(501).fill({ at: 1, value: 2 }) } },
      { ok: false, error: 'keyframes must list at most 500 {at, value, ease}; an empty list removes them.', requestId: 'r1' },
    ],
    [
      { ...envelope, command: 'timeline_edit', edit: { action: 'keyframes', clipId: 'c1', setting: 'scale', keyframes: [{ at: 1, value: '2' }] } },
      { ok: false, error: 'keyframes[].value must be a number.', requestId: 'r1' },
    ],
    [
      { ...envelope, command: 'timeline_edit', edit: { action: 'delete_lane', clipId: 'c1', lane: 'both' } },
      { ok: false, error: 'lane must be "video" or "audio".', requestId: 'r1' },
    ],
    [
      { ...envelope, command: 'timeline_edit', edit: { action: 'delete', clipIds: [] } },
      { ok: false, error: 'clipIds must list clip ids from get_timeline.', requestId: 'r1' },
    ],
    [
      { ...envelope, command: 'timeline_edit', edit: { action: 'delete', clipIds: ['x'.repeat(81)] } },
      { ok: false, error: 'clipIds must list clip ids from get_timeline.', requestId: 'r1' },
    ],
    [{ ...envelope, command: 'add_media', paths: [] }, { ok: false, error: 'paths must list 1 to 500 absolute file or folder paths.', requestId: 'r1' }],
    [{ ...envelope, command: 'add_media', paths: [7] }, { ok: false, error: 'paths must list 1 to 500 absolute file or folder paths.', requestId: 'r1' }],
    [
      { ...envelope, command: 'add_media', paths: ['/media/a.mp4', '/media/../etc/passwd'] },
      { ok: false, error: 'paths[1] holds a ".." part; pass the file\'s own absolute path without it.', requestId: 'r1' },
    ],
    [
      { ...envelope, command: 'add_media', paths: ['clip.mp4'] },
      { ok: false, error: 'paths[0] must be an absolute local file path, not a relative, network or device path.', requestId: 'r1' },
    ],
    [
      { ...envelope, command: 'add_media', paths: ['/media/take\n2.mp4'] },
      { ok: false, error: 'paths[0] holds a line break or another control character, which no file path may hold; pass the path without it.', requestId: 'r1' },
    ],
    [
      { ...envelope, command: 'add_media', paths: [`/${'é'.repeat(150)}.mp4`] },
      { ok: false, error: 'paths[0] is longer than this system lets a path be; move the file to a folder with a shorter path.', requestId: 'r1' },
    ],
    [{ ...envelope, command: 'remove_media', sourceIds: [''] }, { ok: false, error: 'sourceIds must list media ids from get_media.', requestId: 'r1' }],
    [{ ...envelope, command: 'add_to_timeline', sourceIds: ['s1'], atIndex: 1.5 }, { ok: false, error: 'atIndex must be a storyline index from 0.', requestId: 'r1' }],
    [{ ...envelope, command: 'add_at_time', at: 1 }, { ok: false, error: 'sourceId is required (from get_media).', requestId: 'r1' }],
    [{ ...envelope, command: 'add_at_time', sourceId: 's1', at: -1 }, { ok: false, error: 'at must be seconds on the timeline.', requestId: 'r1' }],
    [{ ...envelope, command: 'transcribe', mode: 'some' }, { ok: false, error: 'mode must be "new" or "all".', requestId: 'r1' }],
  ])('refuses %j', (raw, expected) => {
    expect(checkEditorRequest(raw, 'walk')).toEqual(expected);
  });

  it('reads a format in any case with or without its dot, and leaves absent settings out', () => {
    const checked = checkEditorRequest({ ...envelope, command: 'export_settings', settings: { format: '.MOV', resolution: 'match', frameRate: 29.97, quality: undefined } }, 'walk');
    expect(checked.ok && checked.request.args).toEqual({ settings: { format: 'mov', resolution: 'match', frameRate: 29.97 } });
    const custom = { videoCodec: 'hevc', audioCodec: 'opus', rateControl: 'cbr', videoBitrateMbps: 1, audioBitrateKbps: 96, sampleRate: null, channels: 1, videoEncoder: null };
    const advanced = checkEditorRequest({ ...envelope, command: 'export', settings: custom }, 'walk');
    expect(advanced.ok && advanced.request.args).toEqual({ settings: custom, overwrite: false });
    const none = checkEditorRequest({ ...envelope, command: 'export', settings: null }, 'walk');
    expect(none.ok && none.request.args).toEqual({ settings: {}, overwrite: false });
  });

  const canvasError = 'aspect must be a ratio like "16:9", "9:16", "1:1", "4:5" or "2.39:1".';
  it.each([
    [{}, { error: 'Give aspect, fps, or both.' }],
    [{ aspect: 'portrait' }, { args: { aspect: [9, 16] } }],
    [{ aspect: ' Square ' }, { args: { aspect: [1, 1] } }],
    [{ aspect: '2.39:1', fps: 23.976 }, { args: { aspect: [2.39, 1], fps: 23.976 } }],
    [{ aspect: '4x5' }, { args: { aspect: [4, 5] } }],
    [{ aspect: '10/1' }, { args: { aspect: [10, 1] } }],
    [{ fps: 60 }, { args: { fps: 60 } }],
    [{ aspect: '21:1' }, { error: canvasError }],
    [{ aspect: '0:9' }, { error: canvasError }],
    [{ aspect: '16:9:1' }, { error: canvasError }],
    [{ aspect: 16 }, { error: canvasError }],
    [{ aspect: '16:9', fps: 241 }, { error: 'fps must be a frame rate from 1 to 240, such as 24, 25, 29.97, 30 or 60.' }],
    [{ fps: '30' }, { error: 'fps must be a frame rate from 1 to 240, such as 24, 25, 29.97, 30 or 60.' }],
  ])('reads the canvas change %j', (fields, expected) => {
    const checked = checkEditorRequest({ ...envelope, command: 'set_canvas', ...fields }, 'walk');
    expect(checked).toEqual(
      'error' in expected ? { ok: false, error: expected.error, requestId: 'r1' } : { ok: true, request: { ...envelope, command: 'set_canvas', args: expected.args } },
    );
  });

  const edit = (fields: Record<string, unknown>) => ({ ...envelope, command: 'timeline_edit', edit: fields });
  it.each([
    [{ action: 'trim', at: 1, side: 'left' }, 'side must be "before" or "after".'],
    [{ action: 'trim', side: 'before' }, 'at must be seconds on the timeline.'],
    [{ action: 'move', toIndex: 0 }, 'clipId is required.'],
    [{ action: 'move', clipId: 'c1', toIndex: 1.5 }, 'toIndex must be a storyline index from 0.'],
    [{ action: 'move', clipId: 'c1', toIndex: -1 }, 'toIndex must be a storyline index from 0.'],
    [{ action: 'trim_edge', clipId: 'c1', edge: 'in', sourceTime: 1 }, 'edge must be "start" or "end".'],
    [{ action: 'trim_edge', clipId: 'c1', edge: 'end', sourceTime: Number.NaN }, 'sourceTime must be seconds in the clip’s own file.'],
    [{ action: 'close_gap' }, 'afterClipId must be the clip before the gap, or null for the space before the first clip.'],
    [{ action: 'close_gap', afterClipId: '' }, 'afterClipId must be the clip before the gap, or null for the space before the first clip.'],
    [{ action: 'move_to_time', clipId: 'c1', at: Number.POSITIVE_INFINITY }, 'at must be seconds on the timeline.'],
    [{ action: 'duplicate', clipIds: 'c1' }, 'clipIds must list clip ids from get_timeline.'],
    ...[0, 51, 1.5].map((videoTrack): [Record<string, unknown>, string] => [
      { action: 'set_video_track', clipId: 'c1', videoTrack },
      'videoTrack must be a whole number other than 0: 1 is the first track above the main one, -1 the first below it.',
    ]),
    [{ action: 'to_main_track', clipId: 'c1' }, 'at must be seconds on the timeline.'],
    [{ action: 'group', clipIds: ['c1', 'c1'] }, 'clipIds must list at least two clip ids from get_timeline.'],
    [{ action: 'move_audio', clipId: 'c1', offsetSec: 86_401 }, 'offsetSec must be seconds from the clip’s picture (negative is earlier).'],
    [{ action: 'move_audio', clipId: 'c1', offsetSec: 1, audioTrack: 0.5 }, 'audioTrack must be a whole number: 0 is the main audio track, 1 the first below it, -1 the first above it.'],
    [{ action: 'transition', kind: 'wipe', clipIds: ['c1'] }, 'kind must be "in", "out" or "dip".'],
    [{ action: 'transition', kind: 'in', clipIds: ['c1'], durationSec: 121 }, 'durationSec must be from 0 to 120 seconds (0 removes the transition).'],
    [{ action: 'transition', kind: 'in', clipIds: ['c1'], soundEase: 'bounce' }, 'soundEase: An Ease must be linear, easeIn, easeOut or easeInOut.'],
    [{ action: 'picture_transition', clipId: 'c1', partnerClipId: 'c2' }, 'Give a transition kind, a setting to change, or remove:true.'],
    [{ action: 'picture_transition', clipId: 'c1', kind: 'spin' }, 'kind must be one of dissolve, push, wipe, zoom, whip, blur, lightLeak.'],
    [{ action: 'picture_transition', clipId: 'c1', edge: 'in', durationSec: 31 }, 'durationSec must be from 0 to 30 seconds.'],
    ...[0, 51, 2.5].map((track): [Record<string, unknown>, string] => [
      { action: 'delete_track', kind: 'video', track },
      'track must be a whole number other than 0, as get_timeline numbers tracks.',
    ]),
    [{ action: 'delete_track', kind: 'caption', track: 1 }, 'kind must be "video" or "audio".'],
    [{ action: 'look', clipId: 'c1', at: 1 }, expect.stringMatching(/^Give at least one setting: positionX, positionY, scale,/)],
    [{ action: 'look', clipId: 'c1', scale: '150' }, 'scale must be a number.'],
    [{ action: 'framing', clipIds: ['c1'] }, 'Give fit, blurBackground, or both.'],
    [{ action: 'framing', clipIds: ['c1'], fit: 'stretch' }, 'fit must be fit or fill.'],
    [{ action: 'reset_look', clipId: 'c1', settings: ['sharpness'] }, expect.stringMatching(/^settings must list look settings: positionX,/)],
    [{ action: 'speed', clipId: 'c1' }, 'Give speedPercent, keepPitch, or freezeSec (for a freeze frame).'],
    [{ action: 'speed', clipId: 'c1', speedPercent: 401 }, 'speedPercent must be from 25 to 400 (100 is normal speed).'],
    [{ action: 'freeze', at: -1 }, 'at must be seconds on the timeline, over a storyline clip.'],
  ])('refuses the timeline edit %j', (fields, error) => {
    expect(checkEditorRequest(edit(fields), 'walk')).toEqual({ ok: false, error, requestId: 'r1' });
  });

  const workspace = (payload: unknown) => ({ ...envelope, command: 'workspace_control', payload });
  it.each([
    [[], 'payload is not a supported workspace control operation.'],
    [{ operation: 7 }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'format' }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'gap.insert', at: 1, seconds: 0 }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'gap.insert', at: 604_801, seconds: 1 }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'gap.resize', afterClipId: 'a b', seconds: 1 }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'gap.resize', afterClipId: null, seconds: 3601 }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'preview.viewport.set', zoom: 8.01, panX: 0.5, panY: 0.5 }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'preview.viewport.set', zoom: 0.2, panX: 0.5, panY: 0.5 }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'preview.viewport.set', zoom: 2, panX: -0.1, panY: 0.5 }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'preview.viewport.set', zoom: 2, panX: 0.5 }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'preview.viewport.set', zoom: '2', panX: 0.5, panY: 0.5 }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'group_view.set' }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'group_view.set', groupId: 'g 1' }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'group_view.set', groupId: 3 }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'processing.audio.start' }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'processing.background.status', clipId: 'a b' }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'processing.audio.configure', clipId: 'c1', strength: 101 }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'processing.audio.configure', clipId: 'c1' }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'processing.background.bypass', clipId: 'c1', bypassed: 'yes' }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'fill.create', fill: { kind: 'color', color: '#'.padEnd(33, 'f') }, at: 0 }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'fill.create', fill: { kind: 'gradient', gradient: 'red' }, at: 0 }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'fill.create', fill: { kind: 'color', color: '#fff' } }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'fill.set', clipId: 'a b', fill: { kind: 'color', color: '#fff' } }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'graphics.insert', presetId: 'arrow', at: -1 }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'graphics.look', clipId: 'c1', look: '#fff' }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'transport.seek', at: -1 }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'selection.set', clipIds: ['c1', 'c1'] }, 'payload is not a supported workspace control operation.'],
    [{ operation: 'magnet.set', enabled: 'yes' }, 'payload is not a supported workspace control operation.'],
  ])('refuses the workspace operation %j', (payload, error) => {
    expect(checkEditorRequest(workspace(payload), 'walk')).toEqual({ ok: false, error, requestId: 'r1' });
  });

  // A frame is written, and a relinked file opened, only at a local absolute path that cannot climb
  // out of the folder it names.
  const frame = (path: unknown, format = 'png') => checkEditorRequest(workspace({ operation: 'preview.saveFrame', path, format }), 'walk').ok;
  const relink = (path: unknown) => checkEditorRequest(workspace({ operation: 'source.relink', sourceId: 's1', path }), 'walk').ok;
  it.each([
    ['a relative path', 'frames/a.png', false],
    ['a bare name', 'a.png', false],
    ['a ".." segment', '/tmp/../etc/a.png', false],
    ['a ".." segment after a drive', 'C:\\frames\\..\\a.png', false],
    ['a device path', '\\\\.\\C:\\a.png', false],
    ['an extended path', '\\\\?\\C:\\a.png', false],
    ['a network share', '\\\\server\\share\\a.png', false],
    ['a network share with slashes', '//server/share/a.png', false],
    ['a control character', '/tmp/a\u0007.png', false],
    ['a path one byte longer than the system takes', `/${'a'.repeat(SYSTEM_PATH_LIMIT - 4)}.png`, false],
    ['a path as long as the system takes', `/${'a'.repeat(SYSTEM_PATH_LIMIT - 5)}.png`, true],
    ['a short path whose UTF-8 bytes are too many', `/${'\u{1F600}'.repeat(74)}.png`, false],
    ['not a text', 7, false],
    ['a local absolute path', '/tmp/frames/a.png', true],
    ['a drive path', 'C:\\frames\\a.png', true],
    ['a name with two dots inside it', '/tmp/a..b.png', true],
  ])('a frame or relink at %s: %s', (_name, path, allowed) => {
    expect([frame(path), relink(path)]).toEqual([allowed, allowed]);
  });

  it('saves a frame only under the extension of its format', () => {
    expect([frame('/tmp/a.png', 'png'), frame('/tmp/a.JPEG', 'jpg'), frame('/tmp/a.jpg', 'png'), frame('/tmp/a', 'png'), frame('/tmp/a.png', 'gif')]).toEqual([
      true, true, false, false, false,
    ]);
    const checked = checkEditorRequest(workspace({ operation: 'preview.saveFrame', path: '/tmp/a.jpg', format: 'jpg', extra: 1 }), 'walk');
    expect(checked).toEqual({
      ok: true,
      request: { ...envelope, command: 'workspace_control', args: { operation: 'preview.saveFrame', path: '/tmp/a.jpg', format: 'jpg', overwrite: false } },
    });
    if (checked.ok) expect([isGuarded(checked.request), carriesRevision(checked.request)]).toEqual([false, true]);
  });

  it('keeps what a gap operation reads, and guards it by the revision', () => {
    const checked = checkEditorRequest(workspace({ operation: 'gap.resize', afterClipId: null, seconds: 0, extra: 1 }), 'walk');
    expect(checked).toEqual({ ok: true, request: { ...envelope, command: 'workspace_control', args: { operation: 'gap.resize', afterClipId: null, seconds: 0 } } });
    if (checked.ok) expect(isGuarded(checked.request)).toBe(true);
    expect(isGuarded({ ...envelope, command: 'workspace_control', args: { operation: 'selection.get' } })).toBe(false);
    expect(isGuarded({ ...envelope, command: 'get_timeline' })).toBe(false);
  });

  it.each([
    [{ operation: 'group_view.get', groupId: 'g1' }, { operation: 'group_view.get' }],
    [{ operation: 'group_view.set', groupId: 'g1' }, { operation: 'group_view.set', groupId: 'g1' }],
    [{ operation: 'group_view.set', groupId: null }, { operation: 'group_view.set', groupId: null }],
  ])('takes the group view %j as a view setting: unguarded, with the revision', (payload, args) => {
    const checked = checkEditorRequest(workspace(payload), 'walk');
    expect(checked).toEqual({ ok: true, request: { ...envelope, command: 'workspace_control', args } });
    if (checked.ok) expect([isGuarded(checked.request), carriesRevision(checked.request)]).toEqual([false, true]);
  });

  it('answers the transport with the revision, unguarded', () => {
    const checked = checkEditorRequest(workspace({ operation: 'transport.pause', at: 3 }), 'walk');
    expect(checked).toEqual({ ok: true, request: { ...envelope, command: 'workspace_control', args: { operation: 'transport.pause' } } });
    if (checked.ok) expect([isGuarded(checked.request), carriesRevision(checked.request)]).toEqual([false, true]);
    expect(carriesRevision({ ...envelope, command: 'workspace_control', args: { operation: 'gap.insert' } })).toBe(false);
  });

  it.each([
    [{ operation: 'processing.audio.start', clipId: 'c1', strength: 5 }, { operation: 'processing.audio.start', clipId: 'c1' }, true, true],
    [{ operation: 'processing.background.start', clipId: 'c1' }, { operation: 'processing.background.start', clipId: 'c1' }, true, true],
    [{ operation: 'processing.audio.status', clipId: 'c1' }, { operation: 'processing.audio.status', clipId: 'c1' }, false, true],
    [{ operation: 'processing.background.cancel', clipId: 'c1' }, { operation: 'processing.background.cancel', clipId: 'c1' }, false, true],
    [{ operation: 'processing.audio.configure', clipId: 'c1', strength: 30 }, { operation: 'processing.audio.configure', clipId: 'c1', strength: 30 }, true, false],
    [{ operation: 'processing.background.bypass', clipId: 'c1', bypassed: false }, { operation: 'processing.background.bypass', clipId: 'c1', bypassed: false }, true, false],
    [{ operation: 'preview.viewport.set', zoom: 8, panX: 0, panY: 1, extra: 1 }, { operation: 'preview.viewport.set', zoom: 8, panX: 0, panY: 1 }, false, true],
    [{ operation: 'preview.viewport.get', zoom: 2 }, { operation: 'preview.viewport.get' }, false, true],
    [{ operation: 'preview.viewport.reset' }, { operation: 'preview.viewport.reset' }, false, true],
  ])('keeps what the operation %j reads, with its revision class', (payload, cleaned, guarded, reading) => {
    const checked = checkEditorRequest(workspace(payload), 'walk');
    expect(checked).toEqual({ ok: true, request: { ...envelope, command: 'workspace_control', args: cleaned } });
    if (checked.ok) expect([isGuarded(checked.request), carriesRevision(checked.request)]).toEqual([guarded, reading]);
  });

  it.each([
    [{ action: 'trim', at: 1.5, side: 'after', extra: 1 }, { action: 'trim', at: 1.5, side: 'after' }],
    [{ action: 'move', clipId: 'c2', toIndex: 0 }, { action: 'move', clipId: 'c2', toIndex: 0 }],
    [{ action: 'trim_edge', clipId: 'c1', edge: 'start', sourceTime: 0 }, { action: 'trim_edge', clipId: 'c1', edge: 'start', sourceTime: 0 }],
    [{ action: 'close_gap', afterClipId: null }, { action: 'close_gap', afterClipId: null }],
    [{ action: 'close_gaps', at: 3 }, { action: 'close_gaps' }],
  ])('keeps what the timeline edit %j reads', (fields, cleaned) => {
    expect(checkEditorRequest(edit(fields), 'walk')).toEqual({ ok: true, request: { ...envelope, command: 'timeline_edit', edit: cleaned } });
  });


  it('keeps a well-formed revision and the edit it reads, and drops a malformed revision', () => {
    expect(
      checkEditorRequest({ ...envelope, basedOnRevision: 'k3x9.4', command: 'timeline_edit', edit: { action: 'delete', clipIds: ['c1'], closeGap: 1, extra: 2 } }, 'walk'),
    ).toEqual({
      ok: true,
      request: { ...envelope, basedOnRevision: 'k3x9.4', command: 'timeline_edit', edit: { action: 'delete', clipIds: ['c1'], closeGap: false } },
    });
    expect(checkEditorRequest({ ...envelope, command: 'cut_words', marks: '1| [[a]]', apply: 'yes', skip: null }, 'walk')).toEqual({
      ok: true,
      request: { ...envelope, command: 'cut_words', args: { marks: '1| [[a]]', apply: false, skip: [] } },
    });
    expect(checkEditorRequest({ ...envelope, command: 'export', overwrite: 1, settings: { fileName: ' Talk ', folder: '/out' } }, 'walk')).toEqual({
      ok: true,
      request: { ...envelope, command: 'export', args: { settings: { fileName: 'Talk', folder: '/out' }, overwrite: false } },
    });
    for (const revision of ['a b', 'x'.repeat(65), 7]) {
      const checked = checkEditorRequest({ ...envelope, basedOnRevision: revision, command: 'get_timeline' }, 'walk');
      expect(checked).toEqual({ ok: true, request: { ...envelope, command: 'get_timeline' } });
    }
  });
});
