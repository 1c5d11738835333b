import { describe, expect, it } from 'vitest';
import type { FfmpegRunner } from '../../media/ffmpegRunner';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import type { SilenceGroup } from '../workspace/silence/useSilenceTool';
import type { EditHistory } from '../workspace/useEditHistory';
import { checkEditorRequest, isGuarded } from './editorRequestCheck';
import { ALREADY_RUNNING, loudnessCommand } from './loudnessCommand';
import { longWordGaps, silenceCommands } from './silenceCommands';

const envelope = { version: 1 as const, requestId: 'r1', projectId: 'walk' };
const refused = (error: string) => ({ ok: false, error, requestId: 'r1' });

describe('the silence, word-gap and loudness request checks', () => {
  it.each([
    [{ command: 'find_silences', settings: [] }, refused('settings must be an object.')],
    [
      { command: 'find_silences', settings: { loud: 1 } },
      refused('Unknown silence setting loud. Use thresholdDb, minSilenceSec, ignoreNoisesShorterThanSec, keepAfterSpeechSec, keepBeforeSpeechSec.'),
    ],
    ...['toString', 'constructor', '__proto__'].map((name): [Record<string, unknown>, ReturnType<typeof refused>] => [
      { command: 'find_silences', settings: JSON.parse(`{"${name}": 1}`) },
      refused(`Unknown silence setting ${name}. Use thresholdDb, minSilenceSec, ignoreNoisesShorterThanSec, keepAfterSpeechSec, keepBeforeSpeechSec.`),
    ]),
    [{ command: 'find_silences', settings: { thresholdDb: -10 } }, refused('thresholdDb must be from -60 to -20.')],
    [{ command: 'find_silences', settings: { keepAfterSpeechSec: '1' } }, refused('keepAfterSpeechSec must be from 0 to 3.')],
    [{ command: 'remove_silences', skip: 'a' }, refused('skip must be a list of silence ids from find_silences.')],
    [{ command: 'remove_silences', skip: [1] }, refused('skip must be a list of silence ids from find_silences.')],
    [{ command: 'word_gaps', thresholdSec: 0.05 }, refused('thresholdSec must be from 0.1 to 30 seconds.')],
    [{ command: 'word_gaps' }, refused('thresholdSec must be from 0.1 to 30 seconds.')],
    [{ command: 'normalize_clip_audio', mode: 'peak', target: -1 }, refused('clipId is required from get_timeline.')],
    [{ command: 'normalize_clip_audio', clipId: 'a b', mode: 'peak', target: -1 }, refused('clipId is required from get_timeline.')],
    [{ command: 'normalize_clip_audio', clipId: 'c1', mode: 'rms', target: -1 }, refused('mode must be loudness or peak.')],
    [{ command: 'normalize_clip_audio', clipId: 'c1', mode: 'loudness', target: -1 }, refused('target must be from -24 to -9 for loudness mode.')],
    [{ command: 'normalize_clip_audio', clipId: 'c1', mode: 'peak', target: 1 }, refused('target must be from -12 to 0 for peak mode.')],
    [{ command: 'proofread', fixes: '' }, refused("fixes must be the transcript's revision marker line followed by numbered lines.")],
  ])('refuses %j', (fields, answer) => {
    expect(checkEditorRequest({ ...envelope, ...fields }, 'walk')).toEqual(answer);
  });

  it.each([
    [{ command: 'find_silences', settings: { ignoreNoisesShorterThanSec: 0.5, keepBeforeSpeechSec: 0 } }, { settings: { minSpeechSec: 0.5, padInSec: 0 } }],
    [{ command: 'find_silences', settings: null }, { settings: {} }],
    [{ command: 'remove_silences' }, { skip: [] }],
    [{ command: 'word_gaps', thresholdSec: 1, apply: 'yes' }, { thresholdSec: 1, apply: false }],
    [{ command: 'normalize_clip_audio', clipId: 'c1', mode: 'loudness', target: -16, extra: 1 }, { clipId: 'c1', mode: 'loudness', target: -16 }],
  ])('cleans %j down to what the command reads', (fields, args) => {
    expect(checkEditorRequest({ ...envelope, ...fields }, 'walk')).toEqual({ ok: true, request: { ...envelope, command: fields.command, args } });
  });

  it('guards the changing commands by the revision, and not the readings', () => {
    const guarded = (command: string, args?: Record<string, unknown>) => isGuarded({ ...envelope, command, ...(args ? { args } : {}) });
    expect([guarded('remove_silences'), guarded('normalize_clip_audio'), guarded('word_gaps', { apply: true })]).toEqual([true, true, true]);
    expect([guarded('find_silences'), guarded('silence_status'), guarded('word_gaps', { apply: false })]).toEqual([false, false, false]);
  });
});

const word = (id: string, sourceStart: number, sourceEnd: number, sourceId = 's1') => ({ id, text: id, sourceId, sourceStart, sourceEnd });

describe('long word gaps', () => {
  it('are the pauses at or above the threshold between kept words of one file, cut words skipped', () => {
    const words = [word('a', 0, 1), word('b', 2, 3), word('c', 3.2, 4), word('d', 9, 10), word('e', 20, 21, 's2')];
    expect(longWordGaps({ words, mask: [true, true, true, true, true] }, 1)).toEqual([0, 2]);
    // With c cut, the pause after b reaches to d.
    expect(longWordGaps({ words, mask: [true, true, false, true, true] }, 5.5)).toEqual([1]);
  });
});

/** An edit history that keeps a stack of storylines, as far as the commands use it. */
function historyOf(clips: ProjectClip[], liftedClips: LiftedClip[] = []) {
  const stack = [{ clips, liftedClips }];
  let pos = 0;
  const edit = {
    get tip() {
      return { ...stack[pos]!, headGapSec: 0 };
    },
    showUndoable: () => undefined,
    applyClips: ({ clips: next, lifted }: { clips: ProjectClip[]; lifted?: LiftedClip[] }) => {
      stack.splice(pos + 1, stack.length, { clips: next, liftedClips: lifted ?? stack[pos]!.liftedClips });
      pos += 1;
    },
    undo: () => {
      pos -= 1;
    },
  };
  return { edit, entryNow: () => stack[pos] };
}

const clip = (id: string, sourceIn: number, out: number): ProjectClip => ({ id, sourceId: 's1', in: sourceIn, out }) as ProjectClip;
const length = (clips: readonly ProjectClip[]) => clips.reduce((sum, c) => sum + c.out - c.in, 0);
const source = { id: 's1', sourcePath: '/media/talk.wav', proxyPath: '/media/talk.wav', info: { duration: 10, hasAudio: true, frameRate: 25 } } as ProjectSource;

describe('word gap removal', () => {
  const words = [word('a', 0.5, 1), word('b', 4, 4.5), word('c', 5, 5.5)];
  const setup = (busy = false, camera?: { sources: ProjectSource[]; lifted: LiftedClip[]; spoken: LiftedClip }) => {
    const history = historyOf([{ ...clip('c1', 0, 10), ...(camera ? { audioEnabled: false } : {}) }], camera?.lifted);
    const [clipId, sourceId] = camera ? [camera.spoken.id, camera.spoken.sourceId] : ['c1', 's1'];
    const document = {
      words: words.map((w) => ({ ...w, sourceId })),
      mask: [true, true, true],
      clipSpans: [{ clipId, clipIndex: 0, sourceId, in: 0, out: 10, wordStart: 0, wordEnd: 3, timelineStart: 0, duration: 10, transcribed: true, windowFinal: false }],
    };
    const commands = silenceCommands({
      inputs: () => ({
        edit: history.edit as unknown as EditHistory,
        busy,
        silence: {} as SilenceGroup,
        wordPadding: { autoTrimThresholdSec: 1, padInSec: 0.1, padOutSec: 0.2 },
        transcript: { speechDocument: document as never },
        sources: camera?.sources ?? [source],
      }),
      entryNow: history.entryNow,
      committed: async (before) => history.entryNow() !== before,
      sleep: async () => undefined,
      until: async (check) => check(),
    });
    return { history, run: (args: Record<string, unknown>) => commands.run('word_gaps', args) };
  };

  it('previews the long pause without changing the edit, then removes it as one step that undo takes back', async () => {
    const { history, run } = setup();
    const preview = await run({ thresholdSec: 2, apply: false });
    // The cut keeps to whole frames of the 25 fps clip: 1.2 s to 3.88 s.
    expect(preview).toEqual({
      ok: true,
      data: { applied: false, gaps: 1, removedSec: 2.68, clipsAfter: 2, ranges: [{ timeline: { start: 1.2, end: 3.9 }, durationSec: 2.7 }] },
    });
    expect(history.edit.tip.clips).toHaveLength(1);
    expect(await run({ thresholdSec: 2, apply: true })).toEqual({ ok: true, message: 'Removed word gaps.', data: { applied: true, changed: true } });
    expect(length(history.edit.tip.clips)).toBeCloseTo(10 - 2.68, 6);
    history.edit.undo();
    expect(history.edit.tip.clips.map((c) => [c.in, c.out])).toEqual([[0, 10]]);
  });

  // A camera placed as its picture (sound off) over a clip of each microphone, the words on the
  // second: the pause goes from the picture and both streams, which stay under its pieces.
  it('cuts a camera\'s picture and the stream clips under it alike, as one step', async () => {
    const stream = (id: string, sourceId: string) => ({ ...clip(id, 0, 10), sourceId, videoEnabled: false, connectStartSec: 0, videoTrack: 1 }) as LiftedClip;
    const lifted = [stream('l1', 's1-audio-1'), stream('l2', 's1-audio-2')];
    const sources = [source, ...['s1-audio-1', 's1-audio-2'].map((id) => ({ ...source, id, audioStreamOf: 's1' }))];
    const { history, run } = setup(false, { sources, lifted, spoken: lifted[1]! });
    expect(await run({ thresholdSec: 2, apply: true })).toEqual({ ok: true, message: 'Removed word gaps.', data: { applied: true, changed: true } });
    const { clips, liftedClips } = history.edit.tip;
    const pieces = clips.map((c) => [c.in, c.out]);
    expect(pieces).toEqual([
      [0, 1.2],
      [3.88, 10],
    ]);
    expect(clips.every((c) => c.audioEnabled === false)).toBe(true);
    for (const id of ['s1-audio-1', 's1-audio-2']) {
      const mine = liftedClips.filter((l) => l.sourceId === id).sort((a, b) => a.connectStartSec - b.connectStartSec);
      expect(mine.map((l) => [l.in, l.out, Number(l.connectStartSec.toFixed(6))])).toEqual([
        [0, 1.2, 0],
        [3.88, 10, 1.2],
      ]);
    }
    history.edit.undo();
    expect(history.edit.tip.liftedClips).toBe(lifted);
  });

  it('answers when no gap reaches the threshold, and refuses to apply while the editor is busy', async () => {
    expect(await setup().run({ thresholdSec: 5, apply: true })).toEqual({
      ok: true,
      message: 'No word gaps of 5s or more to remove.',
      data: { applied: true, changed: false },
    });
    expect(await setup(true).run({ thresholdSec: 2, apply: true })).toEqual({ ok: false, message: 'Lumenquill is busy. Retry when the current operation finishes.' });
  });
});

describe('clip normalisation', () => {
  const setup = (clips: ProjectClip[], output: () => Promise<string>) => {
    const history = historyOf(clips);
    const volumes: number[] = [];
    const command = loudnessCommand({
      inputs: () => ({ edit: history.edit as unknown as EditHistory, sources: [source], busy: false }),
      runTimelineEdit: async (edit) => {
        const volume = (edit.values as { volume: number }).volume;
        volumes.push(volume);
        history.edit.applyClips({ clips: history.edit.tip.clips.map((c) => (c.id === edit.clipId ? { ...c, volume } : c)) });
        return { ok: true };
      },
      runner: async () => ({ run: output }) as unknown as FfmpegRunner,
    });
    return { command, volumes };
  };
  const report = (integrated: string, truePeak: string) =>
    `[Parsed_loudnorm_0 @ 0x1]\n{\n "input_i" : "${integrated}",\n "input_tp" : "${truePeak}",\n "input_lra" : "0.00",\n "input_thresh" : "-30.00"\n}\n`;

  it('sets the volume that reaches the peak target, and a second analysis while one runs answers at once', async () => {
    let finish: (text: string) => void = () => undefined;
    const { command, volumes } = setup([clip('c1', 0, 4)], () => new Promise((resolve) => (finish = resolve)));
    const first = command.normalize({ clipId: 'c1', mode: 'peak', target: -3 });
    await Promise.resolve();
    expect(await command.normalize({ clipId: 'c1', mode: 'peak', target: -3 })).toEqual({ ok: false, message: ALREADY_RUNNING });
    finish(report('-20.00', '-9.00'));
    const answer = await first;
    expect(answer).toMatchObject({ ok: true, message: 'Audio normalized in one undo step.', data: { mode: 'peak', target: -3, measurement: { integrated: -20, truePeak: -9 }, limited: false } });
    expect(volumes).toEqual([199.5]);
    expect((answer as { data: { gainDb: number } }).data.gainDb).toBeCloseTo(6, 1);
  });

  it.each([
    [[clip('c1', 0, 4)], 'c9', 'No clip c9 on the timeline. Read the ids with get_timeline.'],
    [[{ ...clip('c1', 0, 4), keyframes: { volume: [{ at: 0, value: 50 }] } } as ProjectClip], 'c1', 'Volume is animated on this clip. Remove its volume keyframes before normalizing.'],
  ])('refuses %#', async (clips, clipId, message) => {
    expect(await setup(clips, async () => '').command.normalize({ clipId, mode: 'peak', target: -1 })).toEqual({ ok: false, message });
  });

  it('answers the measurement failure and the too-quiet loudness without touching the volume', async () => {
    const quiet = setup([clip('c1', 0, 4)], async () => report('-inf', '-40.00'));
    expect(await quiet.command.normalize({ clipId: 'c1', mode: 'loudness', target: -16 })).toEqual({
      ok: false,
      message: 'This clip is too short or quiet to measure loudness. Choose True peak instead.',
    });
    const broken = setup([clip('c1', 0, 4)], async () => {
      throw new Error('ffmpeg exited with code 1');
    });
    expect(await broken.command.normalize({ clipId: 'c1', mode: 'peak', target: -1 })).toEqual({ ok: false, message: 'ffmpeg exited with code 1' });
    expect([...quiet.volumes, ...broken.volumes]).toEqual([]);
  });
});

describe('finding silences', () => {
  const find = (silenceSource: SilenceGroup['silenceSource'], clips: ProjectClip[]) => {
    const armed: string[] = [];
    const silence = {
      silenceSource,
      updateSilenceSettings: () => armed.push('settings'),
      armSilenceTool: () => armed.push('armed'),
      silenceScan: { status: 'idle', analyse: () => armed.push('scan') },
    } as unknown as SilenceGroup;
    const commands = silenceCommands({
      inputs: () => ({ edit: historyOf(clips).edit as unknown as EditHistory, busy: false, silence, wordPadding: {} as never, transcript: { speechDocument: null }, sources: [source] }),
      entryNow: () => null,
      committed: async () => false,
      sleep: async () => undefined,
      until: async (check) => check(),
    });
    return { armed, reply: commands.run('find_silences', { settings: {} }) };
  };

  // The scan measures the first file only while it plays with its sound, and stays idle otherwise.
  it.each([
    ['no clip of the first file is on the timeline', { source, clipCount: 0, soundDeletedClips: 0 }, 'Add media to the timeline first.'],
    ['the first file plays with its sound deleted', { source, clipCount: 1, soundDeletedClips: 1 }, 'The first file has no sound to scan.'],
    ['the first file has no sound', { source: { ...source, info: { ...source.info, hasAudio: false } }, clipCount: 1, soundDeletedClips: 0 }, 'The first file has no sound to scan.'],
  ])('refuses, without arming a scan that cannot start, when %s', async (_, silenceSource, message) => {
    const { armed, reply } = find(silenceSource as SilenceGroup['silenceSource'], [{ ...clip('c2', 0, 5), sourceId: 's2' }]);
    expect(await reply).toEqual({ ok: false, message });
    expect(armed).toEqual([]);
  });
});
