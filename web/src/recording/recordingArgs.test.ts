import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { installFakeCore } from '../core/testing';
import { adaptArguments } from '../media/ffmpegForms';
import { cameraTrialArgs, encoderSpeedTestArgs, screenTrialArgs } from './encoderChoice';
import { normaliseRecorderSettings } from './recorderPrefs';
import { buildDualTakeRequest } from './recordingTake';
import {
  type AudioSetup,
  type CameraSource,
  DEFAULT_AUDIO_ENCODING,
  type RecordingAudioEncoding,
  type RecordingFormat,
  type ScreenSource,
  audioRecordingArgs,
  audioParts,
  captureMaxFramerate,
  cameraRecordingArgs,
  defaultRecordingName,
  nearestBitrate,
  pixelFormatOf,
  recordingAudioCodecArgs,
  recordingContainerArgs,
  recordingVideoEncoderArgs,
  scaledSize,
  screenRecordingArgs,
} from './recordingArgs';

const MIC = 'tcp://127.0.0.1:40001';
const DESKTOP = 'tcp://127.0.0.1:40002';
const PREVIEW = 'tcp://127.0.0.1:40003';
const LIVE = 'tcp://127.0.0.1:40004';

const mixed = (encoding: Partial<RecordingAudioEncoding> = {}): AudioSetup => ({
  mic: MIC,
  desktop: DESKTOP,
  layout: 'mixed',
  encoding: { ...DEFAULT_AUDIO_ENCODING, ...encoding },
});

const windowsScreen = (over: Partial<ScreenSource> = {}): ScreenSource => ({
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
  pipeline: { encoder: 'h264_nvenc', path: 'zero-copy' },
  ...over,
});

const linuxScreen = (over: Partial<ScreenSource> = {}): ScreenSource => ({
  platform: 'linux',
  adapterVendor: 0,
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
  pipeline: { encoder: 'libx264', path: 'download' },
  x11: ':99.0',
  x: 0,
  y: 0,
  ...over,
});

const camera = (over: Partial<CameraSource> = {}): CameraSource => ({
  platform: 'linux',
  device: '/dev/video0',
  width: 1280,
  height: 720,
  deviceFps: 30,
  resolution: 'native',
  quality: 'best',
  mirror: true,
  pipeline: { encoder: 'libx264', path: 'download' },
  ...over,
});

const OUT = '/home/me/Videos/Lumenquill Recordings/Recording 2026-12-14 18-50-34.mp4';

// The one difference from the lists as written for the other platforms' ffmpeg: each loopback sound
// input opens with a probe of 32 bytes and no analysis. ffmpeg otherwise reads seconds of sound
// before it opens its next input, and the core sends sound only once the picture has started, so
// the take would never begin.
function withSoundProbe(args: string[]): string[] {
  return args.flatMap((arg, i) =>
    arg === '-f' && args[i + 1] === 'f32le' ? ['-probesize', '32', '-analyzeduration', '0', arg] : [arg]);
}

describe('screen takes', () => {
  it('writes the Windows worked example argument for argument', () => {
    // The worked example, one line of the table per line here.
    const example = [
      ['-hide_banner', '-nostats', '-loglevel', 'info', '-progress', 'pipe:1', '-n'],
      ['-init_hw_device', 'd3d11va=cap:,vendor_id=0x10de', '-filter_hw_device', 'cap'],
      ['-thread_queue_size', '4096', '-f', 'f32le', '-ar', '48000', '-ac', '2', '-i', MIC],
      ['-thread_queue_size', '4096', '-f', 'f32le', '-ar', '48000', '-ac', '2', '-i', DESKTOP],
      ['-filter_complex', 'gfxcapture=hmonitor=65537:max_framerate=1000:capture_cursor=1,setpts=PTS+0*if(eq(N\\,0)\\,print(9090909)\\,0),fps=30,setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt470bg:range=tv[v]'],
      ['-filter_complex', '[0:a]pan=stereo|c0=0.5*c0+0.5*c1|c1=0.5*c0+0.5*c1[m];[m][1:a]amix=inputs=2:normalize=0:duration=longest[a]'],
      ['-map', '[v]', '-map', '[a]', '-max_muxing_queue_size', '4096'],
      ['-c:v', 'h264_nvenc', '-preset', 'p5', '-tune', 'hq', '-rc', 'vbr', '-cq', '24', '-b:v', '0', '-g', '30', '-bf', '2',
        '-colorspace', 'bt470bg', '-color_primaries', 'bt709', '-color_trc', 'bt709', '-color_range', 'tv',
        '-bsf:v', 'h264_metadata=colour_primaries=1:transfer_characteristics=1'],
      ['-c:a', 'aac', '-b:a:0', '320k', '-ar', '48000'],
      ['-flush_packets', '1', '-movflags', '+hybrid_fragmented+frag_keyframe', '-frag_duration', '1000000', '-f', 'mp4'],
      [OUT],
    ];
    expect(screenRecordingArgs(windowsScreen(), mixed(), OUT, 'mp4')).toEqual(withSoundProbe(example.flat()));
  });

  it('grabs the X display on Linux and runs the same marked graph with its stall probe', () => {
    expect(screenRecordingArgs(linuxScreen({ x: 1920, captureCursor: false }), mixed(), OUT, 'mp4')).toEqual(withSoundProbe([
      '-hide_banner', '-nostats', '-loglevel', 'info', '-progress', 'pipe:1', '-n',
      '-thread_queue_size', '512', '-f', 'x11grab', '-framerate', '30', '-draw_mouse', '0', '-video_size', '1920x1080',
      '-i', ':99.0+1920,0',
      '-thread_queue_size', '4096', '-f', 'f32le', '-ar', '48000', '-ac', '2', '-i', MIC,
      '-thread_queue_size', '4096', '-f', 'f32le', '-ar', '48000', '-ac', '2', '-i', DESKTOP,
      '-filter_complex',
      '[0:v]setpts=PTS+0*st(1\\,time(0))+0*if(eq(N\\,0)\\,print(9090909)+st(2\\,ld(1))\\,0)+0*st(3\\,ld(1)-ld(0))+0*st(0\\,ld(1))+0*if(gt(N\\,0)*gt(ld(1)-ld(2)\\,1)*gt(ld(3)*30\\,1.5)\\,print(-(N*1000+min((round(ld(3)*30)-1)\\,999)))\\,0),fps=30,scale=out_color_matrix=bt709:out_range=tv,format=nv12,setparams=color_primaries=bt709:color_trc=bt709[v]',
      '-filter_complex',
      '[1:a]pan=stereo|c0=0.5*c0+0.5*c1|c1=0.5*c0+0.5*c1[m];[m][2:a]amix=inputs=2:normalize=0:duration=longest[a]',
      '-map', '[v]', '-map', '[a]', '-max_muxing_queue_size', '4096',
      '-c:v', 'libx264', '-preset', 'veryfast', '-tune', 'zerolatency', '-x264-params', 'me=umh:merange=64', '-crf', '16', '-g', '30',
      '-colorspace', 'bt709', '-color_primaries', 'bt709', '-color_trc', 'bt709', '-color_range', 'tv',
      '-bsf:v', 'h264_metadata=colour_primaries=1:transfer_characteristics=1:matrix_coefficients=1',
      '-c:a', 'aac', '-b:a:0', '320k', '-ar', '48000',
      '-flush_packets', '1', '-movflags', '+hybrid_fragmented+frag_keyframe', '-frag_duration', '1000000', '-f', 'mp4',
      OUT,
    ]));
  });

  it('varies by vendor, path, display and container as the recorder needs', () => {
    const qsv = screenRecordingArgs(
      windowsScreen({ adapterVendor: 32902, pipeline: { encoder: 'h264_qsv', path: 'zero-copy' } }),
      mixed(), OUT, 'mp4',
    );
    expect(qsv).toContain('d3d11va=cap:,vendor_id=0x8086');
    expect(qsv).toContain(
      'gfxcapture=hmonitor=65537:max_framerate=1000:capture_cursor=1,setpts=PTS+0*if(eq(N\\,0)\\,print(9090909)\\,0),fps=30,hwmap=derive_device=qsv,format=qsv,vpp_qsv=format=nv12:out_color_matrix=bt709:out_range=tv,setparams=color_primaries=bt709:color_trc=bt709[v]',
    );
    expect(qsv.join(' ')).toContain('-c:v h264_qsv -preset medium -low_power 1 -async_depth 8 -global_quality 16 -g 30');
    expect(qsv).toContain('h264_metadata=colour_primaries=1:transfer_characteristics=1:matrix_coefficients=1');

    const amd = screenRecordingArgs(
      windowsScreen({ adapterVendor: 4098, pipeline: { encoder: 'h264_amf', path: 'zero-copy' } }), mixed(), OUT, 'mp4');
    expect(amd).toContain('d3d11va=cap:,vendor_id=0x1002');
    expect(amd.join(' ')).toContain('-c:v h264_amf -quality quality -rc cqp -qp_i 16 -qp_p 16 -qp_b 16 -g 30');
    expect(amd).toContain('h264_metadata=colour_primaries=1:transfer_characteristics=1');

    const download = screenRecordingArgs(windowsScreen({ pipeline: { encoder: 'h264_nvenc', path: 'download' } }), mixed(), OUT, 'mkv');
    expect(download.slice(7, 13)).toEqual(['-init_hw_device', 'd3d11va=cap:0', '-init_hw_device', 'cuda=nv', '-filter_hw_device', 'cap']);
    expect(download.find((a) => a.startsWith('gfxcapture'))).toContain(
      ',fps=30,hwdownload,format=bgra,scale=out_color_matrix=bt709:out_range=tv,format=nv12,setparams=color_primaries=bt709:color_trc=bt709[v]',
    );
    expect(download.slice(-7, -1)).toEqual(['-flush_packets', '1', '-cluster_time_limit', '1000', '-f', 'matroska']);

    const duplication = screenRecordingArgs(
      windowsScreen({ hmonitor: undefined, output: 1, pipeline: { encoder: 'libx265', path: 'download' } }), mixed(), OUT, 'mp4');
    expect(duplication.find((a) => a.startsWith('ddagrab'))).toMatch(/^ddagrab=output_idx=1:framerate=500:draw_mouse=1,setpts=PTS\+0\*st\(1/);
    expect(duplication.join(' ')).toContain('-tag:v hvc1 -movflags');

    const scaled = screenRecordingArgs(linuxScreen({ width: 2560, height: 1440, resolution: 1080 }), mixed(), OUT, 'mkv');
    expect(scaled.find((a) => a.startsWith('[0:v]'))).toContain(',fps=30,scale=w=1920:h=1080:flags=bicubic:out_color_matrix');
  });

  it('refuses what it cannot build', () => {
    const cases: [() => unknown, string][] = [
      [() => screenRecordingArgs(windowsScreen({ hmonitor: '0123' }), mixed(), OUT), 'Invalid recording monitor handle.'],
      [() => screenRecordingArgs(windowsScreen({ hmonitor: '18446744073709551616' }), mixed(), OUT), 'Invalid recording monitor handle.'],
      [() => screenRecordingArgs(windowsScreen({ pipeline: { encoder: 'av1_nvenc', path: 'zero-copy' } }), mixed(), OUT, 'mov'), 'AV1 requires MP4 or MKV.'],
      [() => screenRecordingArgs(linuxScreen(), mixed({ codec: 'opus' }), OUT, 'mov'), 'MOV cannot hold OPUS audio.'],
      [() => screenRecordingArgs(linuxScreen(), mixed({ codec: 'flac' }), OUT, 'mov'), 'MOV cannot hold FLAC audio.'],
      [() => screenRecordingArgs(linuxScreen(), mixed({ codec: 'pcm' }), OUT, 'mp4'), 'MP4 cannot hold PCM audio.'],
      [() => screenRecordingArgs(linuxScreen({ x11: 'remote:0' }), mixed(), OUT), 'Invalid recording display.'],
      [() => screenRecordingArgs(linuxScreen({ x: -1 }), mixed(), OUT), 'Invalid recording display.'],
      [() => cameraRecordingArgs(camera({ device: '/tmp/video0' }), mixed(), OUT), 'Invalid recording camera.'],
      [() => cameraRecordingArgs(camera({ platform: 'macos', device: 'FaceTime' }), mixed(), OUT), 'Invalid recording camera.'],
      [() => audioRecordingArgs({ layout: 'mixed', encoding: DEFAULT_AUDIO_ENCODING }, OUT), 'Enable microphone or computer audio to record.'],
    ];
    for (const [build, sentence] of cases) expect(build).toThrow(sentence);
    expect(() => screenRecordingArgs(windowsScreen({ hmonitor: '18446744073709551615' }), mixed(), OUT)).not.toThrow();
  });
});

describe('pieces', () => {
  it('scales to the short side and keeps sizes even', () => {
    const cases: [number, number, 'native' | 1080 | 720, number, number][] = [
      [2560, 1440, 1080, 1920, 1080],
      [1366, 768, 720, 1280, 720],
      [1080, 1920, 1080, 1080, 1920],
      [2560, 1440, 'native', 2560, 1440],
      [1365, 767, 'native', 1366, 768],
    ];
    for (const [w, h, r, ew, eh] of cases) expect(scaledSize(w, h, r)).toEqual({ width: ew, height: eh });
  });

  it('gives each encoder its own options and quality numbers', () => {
    const options = (encoder: string, quality: 'best' | 'balanced', fps = 30) => {
      const args = recordingVideoEncoderArgs({ pipeline: { encoder, path: 'download' }, quality, fps });
      return args.slice(2, args.indexOf('-g')).join(' ');
    };
    const cases: [string, 'best' | 'balanced', number, string][] = [
      ['hevc_nvenc', 'balanced', 30, '-preset p5 -tune hq -rc vbr -cq 26 -b:v 0'],
      ['av1_nvenc', 'best', 30, '-preset p5 -tune hq -rc vbr -cq 31 -b:v 0'],
      ['hevc_qsv', 'balanced', 60, '-preset medium -low_power 1 -async_depth 16 -global_quality 22'],
      ['av1_qsv', 'best', 30, '-preset medium -low_power 1 -async_depth 8 -global_quality 19'],
      ['av1_qsv', 'balanced', 30, '-preset medium -low_power 1 -async_depth 8 -global_quality 24'],
      ['av1_amf', 'best', 30, '-quality quality -rc cqp -qp_i 97 -qp_p 97'],
      ['av1_amf', 'balanced', 30, '-quality quality -rc cqp -qp_i 121 -qp_p 121'],
      ['libsvtav1', 'balanced', 30, '-preset 9 -crf 30'],
      ['libaom-av1', 'best', 30, '-usage realtime -cpu-used 8 -row-mt 1 -crf 24 -b:v 0'],
      ['libx265', 'best', 30, '-preset veryfast -x265-params log-level=error -crf 20'],
      ['libx264', 'balanced', 30, '-preset veryfast -tune zerolatency -x264-params me=umh:merange=64 -crf 18'],
      ['h264_videotoolbox', 'balanced', 30, '-allow_sw 0 -realtime 1 -b:v 12M'],
    ];
    for (const [encoder, quality, fps, expected] of cases) expect(options(encoder, quality, fps), encoder).toBe(expected);
    // AV1 has no B-frames; its bitstream tag is spelt "color".
    const av1 = recordingVideoEncoderArgs({ pipeline: { encoder: 'libsvtav1', path: 'download' }, quality: 'best', fps: 60 });
    expect(av1.slice(av1.indexOf('-g'))).toEqual(['-g', '60', '-colorspace', 'bt709', '-color_primaries', 'bt709', '-color_trc', 'bt709',
      '-color_range', 'tv', '-bsf:v', 'av1_metadata=color_primaries=1:transfer_characteristics=1:matrix_coefficients=1']);
  });

  it('caps the graphics capture rate by the refresh rate', () => {
    const cases: [number, number | undefined, boolean, number][] = [
      [30, 60, false, 1000], [30, 120, false, 80], [60, 240, false, 160], [30, 240, false, 68],
      [30, 360, false, 65], [30, 144, false, 1000], [30, undefined, false, 1000], [60, 60, true, 120],
    ];
    for (const [fps, hz, cross, cap] of cases) expect(captureMaxFramerate(fps, hz, cross)).toBe(cap);
  });

  it('snaps bitrates to the allowed ones, the lower on a tie', () => {
    const cases: ['aac' | 'opus', number, number][] = [
      ['aac', 200, 192], ['aac', 240, 256], ['aac', 224, 192], ['aac', 176, 160], ['aac', 300, 320],
      ['aac', 100, 128], ['opus', Number.NaN, 192], ['opus', 320, 320],
    ];
    for (const [codec, kbps, snapped] of cases) expect(nearestBitrate(codec, kbps)).toBe(snapped);
  });

  it('writes audio codec options per stream', () => {
    const enc = (e: Partial<RecordingAudioEncoding>) => ({ ...DEFAULT_AUDIO_ENCODING, ...e });
    expect(recordingAudioCodecArgs(enc({ bitrateKbps: 224 }), [2, 1])).toEqual(['-c:a', 'aac', '-b:a:0', '192k', '-b:a:1', '96k', '-ar', '48000']);
    expect(recordingAudioCodecArgs(enc({ codec: 'opus', sampleRate: 44100 }), [2])).toEqual(['-c:a', 'libopus', '-b:a:0', '320k', '-ar', '48000']);
    expect(recordingAudioCodecArgs(enc({ codec: 'flac' }), [2])).toEqual(['-c:a', 'flac', '-sample_fmt', 's32', '-bits_per_raw_sample', '24', '-ar', '48000']);
    expect(recordingAudioCodecArgs(enc({ codec: 'flac', bitDepth: 16, sampleRate: 44100 }), [2])).toEqual(['-c:a', 'flac', '-sample_fmt', 's16', '-ar', '44100']);
    expect(recordingAudioCodecArgs(enc({ codec: 'pcm' }), [1])).toEqual(['-c:a', 'pcm_s24le', '-ar', '48000']);
  });

  it('mixes, pans and titles the sound sources', () => {
    const micOnly = audioParts({ mic: MIC, layout: 'mixed', encoding: DEFAULT_AUDIO_ENCODING }, 0);
    expect([...micOnly.graphs, ...micOnly.maps]).toEqual(['-filter_complex', '[0:a]pan=mono|c0=0.5*c0+0.5*c1[m]', '-map', '[m]']);
    expect(recordingAudioCodecArgs(DEFAULT_AUDIO_ENCODING, micOnly.streams)).toContain('160k');

    const separate = audioParts({ ...mixed({ micChannels: 'stereo' }), layout: 'separate' }, 0);
    expect(separate.graphs).toEqual([]);
    expect(separate.maps).toEqual(['-map', '0:a', '-map', '1:a']);
    expect(separate.titles).toEqual(['-metadata:s:a:0', 'title=Microphone', '-metadata:s:a:1', 'title=Computer audio']);
    expect(separate.streams).toEqual([2, 2]);

    const bothMono = audioParts(mixed({ desktopChannels: 'mono' }), 1);
    expect(bothMono.graphs).toEqual([
      '-filter_complex',
      '[1:a]pan=mono|c0=0.5*c0+0.5*c1[m];[2:a]pan=mono|c0=0.5*c0+0.5*c1[d];[m][d]amix=inputs=2:normalize=0:duration=longest[a]',
    ]);
    expect(bothMono.streams).toEqual([1]);

    // A sound-only AAC take leaves out the frames the encoder puts before its sound (see below).
    expect(audioRecordingArgs(mixed(), OUT)).toContain(
      '[0:a]atrim=start_sample=1024,asetpts=PTS-STARTPTS,pan=stereo|c0=0.5*c0+0.5*c1|c1=0.5*c0+0.5*c1[m];[1:a]atrim=start_sample=1024,asetpts=PTS-STARTPTS[d];[m][d]amix=inputs=2:normalize=0:duration=longest[a]',
    );
    expect(cameraRecordingArgs(camera(), mixed(), OUT).join(' ')).toContain('[1:a]pan=stereo');
  });

  it('names formats, containers and files', () => {
    expect(pixelFormatOf('libx264')).toBe('nv12');
    expect(pixelFormatOf('libx265')).toBe('yuv420p');
    expect(() => recordingContainerArgs('mov', 'av1')).toThrow('AV1 requires MP4 or MKV.');
    expect(defaultRecordingName(new Date(2026, 11, 14, 18, 50, 34))).toBe('Recording 2026-12-14 18-50-34');
    expect(defaultRecordingName(new Date(2027, 0, 2, 3, 4, 5))).toBe('Recording 2027-01-02 03-04-05');
  });
});

describe('camera takes', () => {
  it('crops, mirrors, scales and feeds the preview', () => {
    const args = cameraRecordingArgs(
      camera({ width: 1920, height: 1080, resolution: 720, crop: { x: 420, y: 0, width: 1080, height: 1080 }, inputFormat: 'mjpeg' }),
      { mic: MIC, layout: 'mixed', encoding: DEFAULT_AUDIO_ENCODING }, OUT, 'mkv', PREVIEW,
    );
    expect(args.slice(7, 20)).toEqual([
      '-thread_queue_size', '512', '-f', 'v4l2', '-input_format', 'mjpeg', '-video_size', '1920x1080', '-framerate', '30', '-i', '/dev/video0',
      '-thread_queue_size',
    ]);
    expect(args).toContain(
      '[0:v]fps=30,setpts=PTS+0*if(eq(N\\,0)\\,print(9090909)\\,0),crop=1080:1080:420:0,hflip,split=2[rec][pv];[rec]scale=w=720:h=720:flags=bicubic:out_color_matrix=bt709:out_range=tv,format=nv12,setparams=color_primaries=bt709:color_trc=bt709[v];[pv]fps=30,scale=640:-2:flags=fast_bilinear,format=yuvj420p[pv]',
    );
    expect(args.slice(-10)).toEqual([OUT, '-map', '[pv]', '-c:v', 'mjpeg', '-q:v', '5', '-f', 'image2pipe', PREVIEW]);
  });

  it('reads the core\'s live pictures when it feeds them', () => {
    const args = cameraRecordingArgs(camera({ liveInput: LIVE, outputFps: 75.4 }), mixed(), OUT);
    expect(args.slice(7, 23)).toEqual([
      '-thread_queue_size', '8', '-probesize', '32', '-analyzeduration', '0', '-f', 'rawvideo', '-pixel_format', 'bgra',
      '-video_size', '1280x720', '-framerate', '60', '-i', LIVE,
    ]);
    expect(cameraRecordingArgs(camera({ platform: 'windows', device: 'Cam Link 4K' }), mixed(), OUT)).toContain('video=Cam Link 4K');
  });
});

// ---- the core's own checks on every list ---------------------------------------------------------

const checkTool =
  process.env.LQ_RECORDING_CHECK ?? path.resolve(__dirname, '../../../build/tests/app/recording/lq_recording_check');
const folder = mkdtempSync(path.join(tmpdir(), 'lq-recording-args-'));
afterAll(() => rmSync(folder, { recursive: true, force: true }));

function coreVerdicts(requests: { ffmpegArgs: string[]; outputPath: string; allowed: string[] }[]): (string | null)[] {
  if (!existsSync(checkTool)) throw new Error(`build lq_recording_check first (looked for ${checkTool})`);
  return JSON.parse(execFileSync(checkTool, { input: JSON.stringify(requests), encoding: 'utf8' })) as (string | null)[];
}

describe('the core accepts', () => {
  it('every command line the builders make, with the take\'s own loopback inputs', () => {
    const allowed = [MIC, DESKTOP, PREVIEW, LIVE];
    const formats: RecordingFormat[] = ['mp4', 'mov', 'mkv'];
    const pipelines = [
      { encoder: 'h264_nvenc', path: 'zero-copy' }, { encoder: 'hevc_nvenc', path: 'download' }, { encoder: 'av1_nvenc', path: 'zero-copy' },
      { encoder: 'h264_qsv', path: 'zero-copy' }, { encoder: 'av1_qsv', path: 'download' }, { encoder: 'hevc_amf', path: 'zero-copy' },
      { encoder: 'av1_amf', path: 'download' }, { encoder: 'libx264', path: 'download' }, { encoder: 'libx265', path: 'download' },
      { encoder: 'libsvtav1', path: 'download' }, { encoder: 'libaom-av1', path: 'download' },
    ] as const;
    const audios: AudioSetup[] = [
      mixed(), mixed({ desktopChannels: 'mono' }), { ...mixed({ codec: 'flac' }), layout: 'separate' },
      { mic: MIC, layout: 'mixed', encoding: { ...DEFAULT_AUDIO_ENCODING, codec: 'opus' } }, { layout: 'mixed', encoding: DEFAULT_AUDIO_ENCODING },
    ];
    const built: { ffmpegArgs: string[]; outputPath: string; allowed: string[] }[] = [];
    const add = (make: (out: string) => string[], format: RecordingFormat) => {
      const outputPath = path.join(folder, `Recording 2026-12-14 18-50-34.${format}`);
      let ffmpegArgs: string[];
      try {
        ffmpegArgs = make(outputPath);
      } catch {
        return; // a combination the builders refuse never reaches the core
      }
      built.push({ ffmpegArgs, outputPath, allowed });
      built.push({ ffmpegArgs: adaptArguments(ffmpegArgs, 'legacy'), outputPath, allowed });
    };
    for (const format of formats) {
      for (const pipeline of pipelines) {
        for (const audio of audios) {
          add((out) => screenRecordingArgs(windowsScreen({ pipeline: { ...pipeline } }), audio, out, format), format);
          add((out) => screenRecordingArgs(windowsScreen({ hmonitor: undefined, rotation: 90, resolution: 720, pipeline: { ...pipeline } }), audio, out, format), format);
          add((out) => screenRecordingArgs(linuxScreen({ pipeline: { ...pipeline }, resolution: 1080, width: 2560, height: 1440, x: 1920 }), audio, out, format), format);
          add((out) => screenRecordingArgs(linuxScreen({ platform: 'macos', output: 1, pipeline: { ...pipeline } }), audio, out, format), format);
          add((out) => cameraRecordingArgs(camera({ pipeline: { ...pipeline }, crop: { x: 100, y: 20, width: 600, height: 600 } }), audio, out, format, PREVIEW), format);
          add((out) => cameraRecordingArgs(camera({ pipeline: { ...pipeline }, liveInput: LIVE, inputFormat: 'yuyv422' }), audio, out, format), format);
          add((out) => cameraRecordingArgs(camera({ platform: 'windows', device: 'USB Camera', pipeline: { ...pipeline } }), audio, out, format), format);
        }
      }
      for (const audio of audios) {
        const ext = { mp4: 'm4a', mkv: 'mka', mov: 'mov' }[format];
        const outputPath = path.join(folder, `Recording.${ext}`);
        try {
          built.push({ ffmpegArgs: audioRecordingArgs(audio, outputPath, format), outputPath, allowed });
        } catch {
          // refused by the builder
        }
      }
    }
    expect(built.length).toBeGreaterThan(500);
    const verdicts = coreVerdicts(built);
    const refused = built.flatMap((request, i) => (verdicts[i] === null ? [] : [`${verdicts[i]}: ${request.ffmpegArgs.join(' ')}`]));
    expect(refused).toEqual([]);
  });

  it('both lists of a screen-and-camera take into two files, each with its own sound', async () => {
    const fake = installFakeCore();
    fake.handle('path:join', ({ paths }) => path.join(...(paths as string[])));
    const prefs = normaliseRecorderSettings({ format: 'mkv', folder, micDeviceId: 'mic-1', desktopDeviceId: 'desk-1', micChannels: 'stereo' });
    const { screen, camera: cam } = await buildDualTakeRequest({
      screen: linuxScreen(),
      camera: camera({ pipeline: { encoder: 'libx265', path: 'download' } }),
      prefs,
      prepared: { screenDesktop: DESKTOP, cameraMic: MIC, cameraPreview: PREVIEW },
      defaultFolder: '/nowhere',
      forms: 'current',
      at: new Date(2026, 11, 14, 18, 50, 34),
    });
    expect(screen.outputPath).toBe(path.join(folder, 'Recording 2026-12-14 18-50-34.mkv'));
    expect(cam.outputPath).toBe(path.join(folder, 'Recording 2026-12-14 18-50-34 Camera.mkv'));
    expect([screen.usageMode, screen.desktopDeviceId, screen.micDeviceId]).toEqual(['screen_camera', 'desk-1', undefined]);
    expect([cam.usageMode, cam.desktopDeviceId, cam.micDeviceId]).toEqual(['screen_camera', undefined, 'mic-1']);
    // The computer sound goes into the screen file, the microphone and the preview to the camera's.
    expect(screen.ffmpegArgs).toContain(DESKTOP);
    expect(screen.ffmpegArgs).not.toContain(MIC);
    expect(screen.ffmpegArgs).toContain('1:a');
    expect(cam.ffmpegArgs).not.toContain(DESKTOP);
    expect(cam.ffmpegArgs.slice(-10)).toEqual([cam.outputPath, '-map', '[pv]', '-c:v', 'mjpeg', '-q:v', '5', '-f', 'image2pipe', PREVIEW]);
    const allowed = [DESKTOP, MIC, PREVIEW];
    expect(coreVerdicts([
      { ffmpegArgs: screen.ffmpegArgs, outputPath: screen.outputPath, allowed },
      { ffmpegArgs: cam.ffmpegArgs, outputPath: cam.outputPath, allowed },
    ])).toEqual([null, null]);
  });

  it('and refuses a list whose loopback input was not prepared for the take', () => {
    const outputPath = path.join(folder, 'Other.mkv');
    const ffmpegArgs = screenRecordingArgs(linuxScreen(), mixed(), outputPath);
    expect(coreVerdicts([{ ffmpegArgs, outputPath, allowed: [MIC] }])).toEqual([
      'Recording arguments contain an unexpected network address.',
    ]);
  });

  it('never sees the trial lines, which the pages run themselves; they still end in their output', () => {
    const trial = screenTrialArgs(linuxScreen(), { format: 'mkv', path: '/tmp/record-trial-x.mkv' });
    expect(trial.slice(0, 3)).toEqual(['-hide_banner', '-loglevel', 'info']);
    expect(trial.slice(-8)).toEqual(['-t', '3', '-flush_packets', '1', '-cluster_time_limit', '1000', '-f', 'matroska', '/tmp/record-trial-x.mkv'].slice(-8));
    expect(screenTrialArgs(linuxScreen()).slice(-3)).toEqual(['-f', 'null', '-']);
    expect(cameraTrialArgs(camera({ liveInput: LIVE })).slice(-12)).toEqual([
      '-t', '3', '-f', 'null', '-', '-map', '[pv]', '-c:v', 'mjpeg', '-q:v', '5', '-t', '3', '-f', 'null', '-',
    ].slice(-12));
    expect(cameraTrialArgs(camera({ liveInput: LIVE }))).toContain('/dev/video0');
    expect(encoderSpeedTestArgs({ kind: 'screen', ...linuxScreen({ resolution: 720 }) }).slice(0, 14)).toEqual([
      '-hide_banner', '-loglevel', 'error', '-nostats', '-progress', 'pipe:1', '-f', 'lavfi', '-i', 'testsrc2=size=1280x720:rate=30',
      '-frames:v', '90', '-pix_fmt', 'nv12',
    ]);
  });
});
