import { describe, expect, it } from 'vitest';
import {
  INITIAL_TAKE,
  MICROPHONE_BLOCKED,
  CAMERA_BLOCKED,
  audioExtension,
  audioSourceProblem,
  blockedSentence,
  captureUsageMode,
  chooseDevice,
  countdownSteps,
  engineUsageMode,
  refusedInput,
  takeReducer,
  type TakeAction,
  type TakeState,
} from './quickRecording';

const run = (actions: TakeAction[], from: TakeState = INITIAL_TAKE) => actions.reduce(takeReducer, from);

describe('the take phase machine', () => {
  it.each<[string, TakeAction[], Partial<TakeState>]>([
    ['counts down and starts', [{ type: 'countdown', n: 3 }, { type: 'countdown', n: 2 }, { type: 'starting' }],
      { phase: { kind: 'starting' }, owned: true }],
    ['a cancelled countdown is back in setup', [{ type: 'countdown', n: 3 }, { type: 'cancel-countdown' }], { phase: { kind: 'setup' }, owned: false }],
    ['its own take runs and finishes', [{ type: 'starting' }, { type: 'started' }, { type: 'progress', elapsedSec: 2 }, { type: 'finished' }],
      { phase: { kind: 'setup' }, owned: false, elapsedSec: 2, levels: null, error: null }],
    ['a failed take shows its message', [{ type: 'starting' }, { type: 'started' }, { type: 'failed', message: 'Nothing was recorded.' }],
      { phase: { kind: 'setup' }, owned: false, error: 'Nothing was recorded.' }],
    ['a failed start returns to setup with its text', [{ type: 'starting' }, { type: 'start-failed', message: 'The camera is not ready yet.' }],
      { phase: { kind: 'setup' }, owned: false, error: 'The camera is not ready yet.' }],
    ['a failed stop is back to recording with the error', [{ type: 'starting' }, { type: 'started' }, { type: 'stopping', discard: false },
      { type: 'stop-failed', message: 'no' }], { phase: { kind: 'recording' }, owned: true, error: 'no' }],
    ['a stop answered with the failure the take already reported stays in setup', [{ type: 'starting' }, { type: 'started' },
      { type: 'stopping', discard: false }, { type: 'failed', message: 'Nothing was recorded.' }, { type: 'stop-failed', message: 'Nothing was recorded.' }],
      { phase: { kind: 'setup' }, owned: false, error: 'Nothing was recorded.' }],
    ['the failure answered before its event ends in setup all the same', [{ type: 'starting' }, { type: 'started' },
      { type: 'stopping', discard: false }, { type: 'stop-failed', message: 'Nothing was recorded.' }, { type: 'failed', message: 'Nothing was recorded.' }],
      { phase: { kind: 'setup' }, owned: false, error: 'Nothing was recorded.' }],
    ['every input that stops is still shown', [{ type: 'starting' }, { type: 'started' }, { type: 'warning', message: 'Microphone stopped recording: gone' },
      { type: 'warning', message: 'Computer audio stopped recording: gone' }, { type: 'warning', message: 'Microphone stopped recording: gone' }],
      { warning: 'Microphone stopped recording: gone\nComputer audio stopped recording: gone' }],
    ['a confirmed discard ends the take', [{ type: 'starting' }, { type: 'started' }, { type: 'stopping', discard: true }, { type: 'discarded' }],
      { phase: { kind: 'setup' }, owned: false }],
    ['a take started elsewhere does not move the phase', [{ type: 'started' }, { type: 'progress', elapsedSec: 4 }, { type: 'warning', message: 'w' },
      { type: 'finished' }], { phase: { kind: 'setup' }, owned: false, elapsedSec: 0, warning: null }],
    ['but its levels are shown', [{ type: 'started' }, { type: 'levels', levels: { desktop: 0.5, mic: null } }],
      { levels: { desktop: 0.5, mic: null } }],
    ['a take running at opening shows as recording without owning it', [{ type: 'running-elsewhere' }], { phase: { kind: 'recording' }, owned: false }],
    ['no countdown once starting', [{ type: 'starting' }, { type: 'countdown', n: 3 }], { phase: { kind: 'starting' } }],
    ['starting clears the last error and warning', [{ type: 'show-error', message: 'old' }, { type: 'starting' }], { error: null, warning: null }],
  ])('%s', (_name, actions, expected) => {
    expect(run(actions)).toMatchObject(expected);
  });

  it('keeps the state when the levels repeat', () => {
    const once = run([{ type: 'levels', levels: { desktop: 0.2, mic: 0.1 } }]);
    expect(takeReducer(once, { type: 'levels', levels: { desktop: 0.2, mic: 0.1 } })).toBe(once);
  });

  it.each([[2, [3, 2, 1]], [0, []], [5, [5, 4, 3, 2, 1]], [Number.NaN, [3, 2, 1]], [11, [10, 9, 8, 7, 6, 5, 4, 3, 2, 1]]])(
    'a countdown of %s counts %j',
    (seconds, steps) => expect(countdownSteps(seconds)).toEqual(steps),
  );
});

describe('the engine mappings', () => {
  it.each([
    ['none', false, 'audio'],
    ['none', true, 'voiceover'],
    ['webcam', false, 'camera'],
    ['both', false, 'screen_camera'],
    ['screen', true, 'screen'],
  ] as const)('capture mode %s (voiceover %s) reports %s', (mode, voiceover, usage) => {
    expect(captureUsageMode(mode, voiceover)).toBe(usage);
  });

  it.each([
    ['camera', true, 'camera'],
    ['audio', false, 'audio'],
    ['audio', true, 'voiceover'],
  ] as const)('a %s take (voiceover %s) reports %s', (kind, voiceover, usage) => {
    expect(engineUsageMode(kind, voiceover)).toBe(usage);
  });

  it.each([['mp4', 'm4a'], ['mkv', 'mka'], ['mov', 'mov']] as const)('a sound take in %s is a .%s file', (format, ext) => {
    expect(audioExtension(format)).toBe(ext);
  });

  const mics = [
    { id: 'a', name: 'A', isDefault: false },
    { id: 'b', name: 'B', isDefault: true },
  ];
  it.each([['a', 'a'], ['gone', 'b'], [null, 'b']])('the choice %s falls to %s', (chosen, id) => {
    expect(chooseDevice(mics, chosen)?.id).toBe(id);
  });
  it('without a default the first device is taken, and none from an empty list', () => {
    expect(chooseDevice([{ id: 'x', name: 'X', isDefault: false }, { id: 'y', name: 'Y', isDefault: false }], 'z')?.id).toBe('x');
    expect(chooseDevice([], 'z')).toBeUndefined();
  });

  it.each([
    [{ mic: true, desktop: false, micCount: 0, outputReady: true }, 'noMicrophone'],
    [{ mic: false, desktop: true, micCount: 0, outputReady: false }, 'computerAudioUnavailable'],
    [{ mic: true, desktop: true, micCount: 1, outputReady: true }, null],
    [{ mic: false, desktop: false, micCount: 0, outputReady: false }, null],
  ])('the sources %j give %s', (options, problem) => {
    expect(audioSourceProblem(options)).toBe(problem);
  });

  it.each([
    [{ microphone: 'blocked', camera: 'blocked' }, { microphone: true, camera: true }, 'microphone'],
    [{ microphone: 'allowed', camera: 'systemBlocked' }, { microphone: true, camera: true }, 'camera'],
    [{ microphone: 'blocked', camera: null }, { microphone: false, camera: false }, null],
    [{ microphone: 'prompt', camera: 'unmanaged' }, { microphone: true, camera: true }, null],
  ] as const)('access %j for %j refuses %s', (access, wanted, input) => {
    expect(refusedInput(access, wanted)).toBe(input);
  });
  it('names the blocked input', () => {
    expect([blockedSentence('microphone'), blockedSentence('camera')]).toEqual([MICROPHONE_BLOCKED, CAMERA_BLOCKED]);
  });
});

describe('a page that opened on a running take', () => {
  it('goes back to setup when that take ends, without owning it', () => {
    expect(run([{ type: 'running-elsewhere' }, { type: 'finished' }])).toMatchObject({ phase: { kind: 'setup' }, owned: false, elsewhere: false });
    expect(run([{ type: 'running-elsewhere' }, { type: 'failed', message: 'x' }])).toMatchObject({ phase: { kind: 'setup' }, error: null });
  });
});
