import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { clipboardRecord, type ClipboardEntry } from '../clip_ops/timelineClipboard';
import { timelineClipboard } from './clipboard';
import type { EditHistory } from './useEditHistory';
import { createTranscriptCutSignal } from './cutSignal';
import { pasteClipboardAt, type TranscriptEditsInput } from './useTranscriptEdits';

const source = (id: string, sourcePath: string) =>
  ({ id, sourcePath, proxyPath: sourcePath, info: { duration: 60, hasVideo: true, hasAudio: true } }) as ProjectSource;

/** A project whose storyline is one clip of s1 playing source [0, 10]. */
function project(extra: Partial<TranscriptEditsInput> = {}) {
  const edit = {
    tip: { clips: [clip('c1', 0, 10)], liftedClips: [], headGapSec: 0 },
    applyClips: vi.fn(),
    showUndoable: vi.fn(),
  } as unknown as EditHistory;
  const cutSignal = createTranscriptCutSignal();
  const inserts: (readonly string[])[] = [];
  cutSignal.subscribeInsert((ids) => inserts.push(ids));
  const input = {
    edit,
    cutSignal,
    sources: [source('s1', '/media/talk.mp4')],
    busy: false,
    addingMedia: false,
    magneticTimeline: true,
    clipSelection: [],
    setClipSelection: vi.fn(),
    addPastedSources: vi.fn(),
    showInfo: vi.fn(),
    t: (key: string) => `<${key}>`,
    ...extra,
  } as unknown as TranscriptEditsInput;
  return { input, inserts, applyClips: vi.mocked(edit.applyClips), showUndoable: vi.mocked(edit.showUndoable) };
}

const copied = (piece: ProjectClip, sources: ProjectSource[]) =>
  timelineClipboard.write(clipboardRecord('p1', sources, [{ originalId: 'c1#0', clip: piece, startSec: 3 } satisfies ClipboardEntry]));

afterEach(() => timelineClipboard.write({ version: 1, projectId: '', sources: [], entries: [] }));

describe('pasting the timeline clipboard at the text cursor', () => {
  it('splits the clip under the time, puts the copy between the halves and selects it', () => {
    copied(clip('c1', 3, 4), [source('s1', '/media/talk.mp4')]);
    const { input, inserts, applyClips, showUndoable } = project();
    pasteClipboardAt(input, null, 5);
    const edit = applyClips.mock.calls[0][0];
    // The timeline hears of the new clip before it lands, so it can fade it in.
    expect(inserts).toEqual([[edit.clips[1].id]]);
    expect(edit.clips.map((c) => [c.sourceId, c.in, c.out])).toEqual([
      ['s1', 0, 5],
      ['s1', 3, 4],
      ['s1', 5, 10],
    ]);
    expect(showUndoable).toHaveBeenCalledWith('<workspaceFeedback.pastedAtTextCursor>');
    expect(input.setClipSelection).toHaveBeenCalledWith([{ clipId: edit.clips[1].id, lane: null }]);
    // The same file is the project's own source, so none is added.
    expect(input.addPastedSources).not.toHaveBeenCalled();
  });

  it('adds the source of a copy from another file with the paste', () => {
    copied(clip('c1', 3, 4, {}, 's7'), [source('s7', '/media/other.mp4')]);
    const { input, applyClips } = project();
    pasteClipboardAt(input, null, 10);
    const added = vi.mocked(input.addPastedSources).mock.calls[0][0];
    expect(added.map((s) => [s.id, s.sourcePath])).toEqual([['s2', '/media/other.mp4']]);
    expect(applyClips.mock.calls[0][0].clips.at(-1)).toMatchObject({ sourceId: 's2', in: 3, out: 4 });
  });

  it('takes the words of a copy from another project into an anchored project in the same step', () => {
    const theirs = clip('c1', 3, 4, { transcript: { sourceId: 's7', duration: 1, words: [{ i: 0, text: 'elsewhere', start: 3.1, end: 3.6 }], segments: [] } }, 's7');
    copied(theirs, [source('s7', '/media/other.mp4')]);
    const { input, applyClips } = project();
    const words = [{ id: 'w0', text: 'here', sourceId: 's1', sourceStart: 1, sourceEnd: 1.5 }];
    Object.assign(input.edit, {
      anchoredMode: true,
      anchoredTip: { ...input.edit.tip, cuts: [], trims: [], transcript: { words } },
      applyAnchored: vi.fn(),
    });
    pasteClipboardAt(input, null, 10);
    expect(applyClips).not.toHaveBeenCalled();
    const patch = vi.mocked(input.edit.applyAnchored).mock.calls[0][0];
    const pastedId = patch.clips!.at(-1)!.id;
    expect(patch.transcript!.words.map((w) => [w.text, w.sourceId, w.originClipId])).toEqual([
      ['here', 's1', undefined],
      ['elsewhere', 's2', pastedId],
    ]);
  });

  it.each([
    ['while a job runs', { busy: true }],
    ['while media is being added', { addingMedia: true }],
  ])('does nothing %s', (_, state) => {
    copied(clip('c1', 3, 4), [source('s1', '/media/talk.mp4')]);
    const { input, applyClips, showUndoable } = project(state);
    pasteClipboardAt(input, null, 5);
    expect(applyClips).not.toHaveBeenCalled();
    expect(showUndoable).not.toHaveBeenCalled();
  });

  it('says why a copy whose media is gone cannot be pasted, and changes nothing', () => {
    // The record names a source it does not carry.
    copied(clip('c1', 3, 4, {}, 's9'), []);
    const { input, applyClips } = project();
    pasteClipboardAt(input, null, 5);
    expect(input.showInfo).toHaveBeenCalledWith('A copied element’s media is unavailable.');
    expect(applyClips).not.toHaveBeenCalled();
  });
});
