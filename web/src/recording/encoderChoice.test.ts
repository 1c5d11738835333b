// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import {
  type TrialSource,
  countMissedFrames,
  encoderLabel,
  pickEncoderPipeline,
  pipelineApplies,
  readEncoderSpeed,
  readVerdicts,
  recordingEncoderCandidates,
  scanCandidates,
  sourceKey,
  verdictKey,
  writeVerdicts,
} from './encoderChoice';
import {
  EncoderVerdicts,
  type TrialRunner,
  encoderCheckResult,
  runEncoderTrial,
  scanEncoders,
} from './encoderScan';
import type { RecordingPipeline } from './recordingArgs';


const screen = (over: Partial<Extract<TrialSource, { kind: 'screen' }>> = {}): TrialSource => ({
  kind: 'screen',
  platform: 'windows',
  hmonitor: '65537',
  adapterVendor: 4318,
  refreshHz: 60,
  adapter: 0,
  output: 0,
  width: 1920,
  height: 1080,
  rotation: 0,
  fps: 30,
  resolution: 'native',
  captureCursor: true,
  quality: 'best',
  ...over,
});

const linux = (over: Partial<Extract<TrialSource, { kind: 'screen' }>> = {}): TrialSource =>
  screen({ platform: 'linux', hmonitor: undefined, adapterVendor: 0, x11: ':99.0', x: 0, y: 0, ...over });

const camera: TrialSource = {
  kind: 'camera',
  platform: 'windows',
  device: 'USB Camera',
  width: 1920,
  height: 1080,
  deviceFps: 30,
  resolution: 'native',
  quality: 'best',
  mirror: false,
};

const p = (encoder: string, path: RecordingPipeline['path'] = 'download'): RecordingPipeline => ({ encoder, path });

describe('candidates', () => {
  it('puts the display adapter\'s own encoders first, zero-copy before download before software', () => {
    expect(recordingEncoderCandidates(screen())[0]).toEqual(p('av1_nvenc', 'zero-copy'));
    expect(recordingEncoderCandidates(screen({ adapterVendor: 32902 }))[0]).toEqual(p('av1_qsv', 'zero-copy'));
    const list = recordingEncoderCandidates(screen({ adapterVendor: 0 }));
    expect(list).toHaveLength(21);
    expect(list.slice(0, 3)).toEqual([p('av1_nvenc', 'zero-copy'), p('av1_qsv', 'zero-copy'), p('av1_amf', 'zero-copy')]);
    expect(list.slice(-3)).toEqual([p('libx264'), p('libx265'), p('libsvtav1')]);
    const intel60 = recordingEncoderCandidates(screen({ adapterVendor: 32902, fps: 60 }));
    const at = intel60.findIndex((c) => c.encoder === 'hevc_nvenc' && c.path === 'zero-copy');
    expect(intel60[at + 1]).toEqual(p('av1_nvenc', 'zero-copy'));
  });

  it('offers Linux hardware encoders on the download path, then the software ones', () => {
    const list = recordingEncoderCandidates(linux());
    expect(list.every((c) => c.path === 'download')).toBe(true);
    expect(list.map((c) => c.encoder)).toEqual([
      'av1_nvenc', 'av1_qsv', 'av1_amf', 'hevc_nvenc', 'hevc_qsv', 'hevc_amf', 'h264_nvenc', 'h264_qsv', 'h264_amf',
      'libx264', 'libx265', 'libsvtav1',
    ]);
  });

  it('applies a pipeline only where it can serve the source', () => {
    const cases: [TrialSource, RecordingPipeline, boolean][] = [
      [camera, p('av1_nvenc', 'zero-copy'), false],
      [camera, p('av1_nvenc'), true],
      [screen({ width: 3840, height: 2160, resolution: 1080 }), p('h264_nvenc', 'zero-copy'), false],
      [screen({ width: 3840, height: 2160, resolution: 1080 }), p('hevc_amf', 'zero-copy'), false],
      [screen({ width: 3840, height: 2160, resolution: 1080 }), p('h264_qsv', 'zero-copy'), true],
      [screen({ width: 3840, height: 2160, resolution: 1080 }), p('h264_nvenc'), true],
      [screen({ hmonitor: undefined, rotation: 90 }), p('h264_nvenc', 'zero-copy'), false],
      [screen({ rotation: 90 }), p('h264_nvenc', 'zero-copy'), true],
      [linux(), p('h264_nvenc', 'zero-copy'), false],
      [linux(), p('libx264'), true],
      [screen({ platform: 'macos' }), p('hevc_videotoolbox'), true],
      [screen({ platform: 'macos' }), p('h264_nvenc'), false],
    ];
    for (const [source, pipeline, applies] of cases) expect(pipelineApplies(source, pipeline), JSON.stringify([source, pipeline])).toBe(applies);
    // For a camera no zero-copy pipeline applies, so the first one tried is av1_nvenc on download.
    expect(recordingEncoderCandidates(camera).find((c) => pipelineApplies(camera, c))).toEqual(p('av1_nvenc'));
  });

  it('keeps only fitting candidates for a selected scan, the chosen encoder first', () => {
    const selected = scanCandidates(linux(), 'selected', 'auto', 'libx265', 'mov');
    expect(selected[0]).toEqual(p('libx265'));
    expect(selected.some((c) => c.encoder.startsWith('av1') || c.encoder === 'libsvtav1')).toBe(false);
    expect(scanCandidates(linux(), 'selected', 'h264', 'auto', 'mp4').map((c) => c.encoder)).toEqual(['h264_nvenc', 'h264_qsv', 'h264_amf', 'libx264']);
  });
});

describe('labels', () => {
  it('names the codec, the kind and the encoder', () => {
    expect(encoderLabel(p('libx264'))).toBe('H.264 · Processor encoding · CPU (x264)');
    expect(encoderLabel(p('av1_nvenc', 'zero-copy'))).toBe('AV1 · GPU encoding · NVIDIA NVENC');
    expect(encoderLabel(p('hevc_qsv'))).toBe('HEVC (H.265) · GPU encoding · Intel Quick Sync (with copy)');
  });
});

describe('trial output', () => {
  it('reads the last speed and the missed frames', () => {
    expect(readEncoderSpeed('frame=10\nspeed=0.9x\nspeed= 1.31x\nprogress=end')).toBe(1.31);
    expect(readEncoderSpeed('speed=N/A\n')).toBeUndefined();
    expect(readEncoderSpeed('speed=0x\n')).toBeUndefined();
    const log = ['[Eval @ 0x55d] 9090909.000000', '[Eval @ 0x55d] -31002.000000', 'noise -1', '[Eval @ 0x55d] -62003.000000', '-999'].join('\n');
    expect(countMissedFrames(log)).toBe(5);
    expect(countMissedFrames('frame=    8 fps=0.0 speed=   0x    \r-4018.000000\n9090909.000000\n')).toBe(18);
  });
});

describe('verdict store', () => {
  const source = screen();
  const key = verdictKey(source, p('h264_nvenc', 'zero-copy'));

  it('keys sources by platform, capture and size', () => {
    expect(sourceKey(source)).toBe('windows:wgc:4318:0:0:0:1920x1080:native@30+e9');
    expect(sourceKey(linux())).toBe('linux:0:0:0:1920x1080:native@30+e9');
    expect(sourceKey({ ...camera, outputFps: 60 })).toBe('windows:camera:USB Camera:1920x1080@30>60+pv2+e9');
  });

  it('counts only verdicts of the same ffmpeg build, booleans only, older keys renamed', () => {
    const text = JSON.stringify({
      ffmpeg: 'ffmpeg version 5.1.9',
      verdicts: { [key]: true, 'linux:0:0:0:1920x1080:native@30+e9:libx264:download': 'yes', 'windows:wgc:1:4318:0:0:0:1920x1080:native@30+e9:libx264:download': false },
    });
    expect(readVerdicts(text, 'ffmpeg version 6.0')).toEqual(new Map());
    expect(readVerdicts(text, 'ffmpeg version 5.1.9')).toEqual(
      new Map([[key, true], ['windows:wgc:4318:0:0:0:1920x1080:native@30+e9:libx264:download', false]]),
    );
    expect(readVerdicts('not json', 'x')).toEqual(new Map());
    expect(readVerdicts(writeVerdicts('v', new Map([[key, false]])), 'v')).toEqual(new Map([[key, false]]));
  });
});

describe('pick and state', () => {
  const available = [p('hevc_nvenc'), p('libx264')];

  it('picks a fitting pipeline and says why none fits', () => {
    expect(pickEncoderPipeline(available, 'auto', 'libx264', 'mp4')).toEqual(p('libx264'));
    expect(pickEncoderPipeline(available, 'auto', 'auto', 'mp4')).toEqual(p('hevc_nvenc'));
    expect(pickEncoderPipeline(available, 'av1', 'auto', 'mov')).toBeUndefined();
    const settings = { codec: 'av1' as const, encoder: 'auto', format: 'mov' as const };
    expect(encoderCheckResult(screen(), { done: true, available }, settings)).toMatchObject({ status: 'failed', message: 'noWorkingEncoder' });
    expect(encoderCheckResult(camera, { done: true, available: [] }, settings)).toMatchObject({ status: 'failed', message: 'noEncoderForCamera' });
    expect(encoderCheckResult(screen(), { done: true, available: [] }, settings)).toMatchObject({ status: 'failed', message: 'noEncoderForDisplay' });
    expect(encoderCheckResult(undefined, { done: false, available: [] }, settings).status).toBe('idle');
    // Still scanning: "auto" shows the first working pipeline at once, a named one waits.
    const auto = { codec: 'auto' as const, encoder: 'auto', format: 'mp4' as const };
    expect(encoderCheckResult(screen(), { done: false, available: [p('libx264')] }, auto).status).toBe('ready');
    expect(encoderCheckResult(screen(), { done: false, available: [p('libx264')] }, { ...auto, encoder: 'h264_nvenc' }).status).toBe('probing');
    expect(encoderCheckResult(screen(), { done: false, available: [] }, auto).status).toBe('probing');
  });
});

// ---- one trial's criteria, over a runner that answers as ffmpeg and ffprobe would ---------------

interface Answers {
  packets?: number;
  width?: number;
  codec?: string;
  log?: string;
  speed?: string;
  trialFails?: boolean;
}

function runner(answers: Answers): TrialRunner & { removed: string[]; runs: string[][] } {
  const removed: string[] = [];
  const runs: string[][] = [];
  return {
    removed,
    runs,
    tempPath: (name) => Promise.resolve(`/work/${name}`),
    removeFile: (path) => {
      removed.push(path);
      return Promise.resolve();
    },
    run: (args) => {
      runs.push([...args]);
      if (args.includes('lavfi')) return Promise.resolve(`frame=90\nspeed=${answers.speed ?? '2.0'}x\nprogress=end`);
      if (answers.trialFails) return Promise.reject(new Error('ffmpeg exited with code 1.'));
      return Promise.resolve(answers.log ?? '');
    },
    probe: () =>
      Promise.resolve(JSON.stringify({
        streams: [{ codec_name: answers.codec ?? 'h264', width: answers.width ?? 1920, height: 1080, nb_read_packets: String(answers.packets ?? 90) }],
      })),
  };
}

describe('one trial', () => {
  it('passes or fails by packets, size, codec, missed frames, speed and the run itself', async () => {
    const cases: [string, TrialSource, RecordingPipeline, Answers, boolean][] = [
      ['81 packets at 30 fps', linux(), p('libx264'), { packets: 81 }, true],
      ['80 packets at 30 fps', linux(), p('libx264'), { packets: 80 }, false],
      ['the wrong size', linux(), p('libx264'), { width: 1280 }, false],
      ['the wrong codec', linux(), p('libx265'), { codec: 'h264' }, false],
      ['5 missed frames of 6 allowed', linux(), p('libx264'), { log: '[Eval @ 1] -31002\n[Eval @ 1] -62003' }, true],
      ['7 missed frames', linux(), p('libx264'), { log: '[Eval @ 1] -31007' }, false],
      ['missed frames of a capture by handle', screen(), p('h264_nvenc', 'zero-copy'), { log: '[Eval @ 1] -31050' }, true],
      ['a software encoder at 1.2x', linux(), p('libx264'), { speed: '1.2' }, false],
      ['a hardware encoder at 1.2x', linux(), p('h264_nvenc'), { speed: '1.2' }, true],
      ['a hardware encoder at 1.05x', linux(), p('h264_nvenc'), { speed: '1.05' }, false],
      ['a failed run', linux(), p('h264_qsv'), { trialFails: true }, false],
    ];
    for (const [what, source, pipeline, answers, passes] of cases) {
      const fake = runner(answers);
      expect(await runEncoderTrial(fake, source, pipeline), what).toBe(passes);
      expect(fake.removed, what).toHaveLength(1);
      expect(fake.removed[0], what).toMatch(/^\/work\/record-trial-[0-9a-f-]{36}\.mkv$/);
    }
  });
});

describe('a scan', () => {
  beforeEach(() => localStorage.clear());

  const encoders = ' V....D h264_nvenc  NVIDIA\n V....D libx264  x264\n V....D libx265  x265\n A....D aac  AAC\n';
  const listing: TrialRunner = { ...runner({}), run: () => Promise.resolve(encoders) };

  it('tries what ffmpeg lists, remembers every verdict and asks no trial twice', async () => {
    const store = new EncoderVerdicts();
    store.load('ffmpeg version 5.1.9');
    const tried: string[] = [];
    const trial = (_s: TrialSource, pipeline: RecordingPipeline) => {
      tried.push(pipeline.encoder);
      return Promise.resolve(pipeline.encoder !== 'h264_nvenc');
    };
    const options = { source: linux(), runner: listing, store, trial, codec: 'auto' as const, encoder: 'auto', format: 'mp4' as const };
    expect(await scanEncoders({ ...options, scope: 'selected' })).toEqual([p('libx264')]);
    expect(tried).toEqual(['h264_nvenc', 'libx264']);
    expect(await scanEncoders({ ...options, scope: 'all' })).toEqual([p('libx264'), p('libx265')]);
    expect(tried).toEqual(['h264_nvenc', 'libx264', 'libx265']);

    const again = new EncoderVerdicts();
    again.load('ffmpeg version 5.1.9');
    expect(await scanEncoders({ ...options, store: again, scope: 'all' })).toEqual([p('libx264'), p('libx265')]);
    expect(tried).toHaveLength(3);
    const updated = new EncoderVerdicts();
    updated.load('ffmpeg version 7.0');
    expect(updated.verdicts.size).toBe(0);
  });
});
