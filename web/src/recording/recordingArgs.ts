// The ffmpeg command lines of every recording take, built by the recorder pages and handed whole to
// the core, which checks them and runs them unchanged: the screen take, the camera take and the
// sound-only take, with their capture inputs, the loopback sound and camera inputs the core prepared,
// the video encoder options of each encoder, colour tags, the capture-start marker and the stall
// probe the core reads, the sound mix, the container options and the file names. The builders are
// pure; each returns a list of texts or throws an Error whose message is the sentence to show.

export type RecordingPlatform = 'windows' | 'macos' | 'linux';
export type PipelinePath = 'zero-copy' | 'download';
export type VideoCodec = 'h264' | 'hevc' | 'av1';
export type RecordingResolution = 'native' | 1080 | 720;
export type RecordingQuality = 'best' | 'balanced';
export type RecordingFormat = 'mp4' | 'mov' | 'mkv';
export type AudioCodec = 'aac' | 'opus' | 'flac' | 'pcm';
export type Channels = 'mono' | 'stereo';

/** An encoder and whether frames stay on the graphics card from capture to encoder. */
export interface RecordingPipeline {
  encoder: string;
  path: PipelinePath;
}

export interface ScreenSource {
  platform: RecordingPlatform;
  /** Windows: the monitor handle; present means capture by handle, absent desktop duplication. */
  hmonitor?: string;
  adapterVendor?: number;
  refreshHz: number;
  adapter: number;
  output: number;
  width: number;
  height: number;
  rotation: 0 | 90 | 180 | 270;
  fps: 30 | 60;
  resolution: RecordingResolution;
  captureCursor: boolean;
  quality: RecordingQuality;
  pipeline: RecordingPipeline;
  /** Linux: the X display (":N.S") and the display's origin on it. */
  x11?: string;
  x?: number;
  y?: number;
}

export interface CropRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface CameraSource {
  platform: RecordingPlatform;
  /** Windows: the camera's name; macOS: its number; Linux: its device node ("/dev/videoN"). */
  device: string;
  width: number;
  height: number;
  deviceFps: number;
  outputFps?: number;
  /** Linux: the camera's own picture format ("mjpeg", "yuyv422"), when one is chosen. */
  inputFormat?: string;
  resolution: RecordingResolution;
  quality: RecordingQuality;
  crop?: CropRect;
  mirror: boolean;
  /** The loopback input through which the core feeds the camera's pictures. */
  liveInput?: string;
  pipeline: RecordingPipeline;
}

export interface RecordingAudioEncoding {
  codec: AudioCodec;
  bitrateKbps: number;
  sampleRate: 44100 | 48000;
  bitDepth: 16 | 24;
  micChannels: Channels;
  desktopChannels: Channels;
}

export interface AudioSetup {
  mic?: string;
  desktop?: string;
  layout: 'mixed' | 'separate';
  encoding: RecordingAudioEncoding;
}

export const DEFAULT_AUDIO_ENCODING: RecordingAudioEncoding = {
  codec: 'aac',
  bitrateKbps: 320,
  sampleRate: 48000,
  bitDepth: 24,
  micChannels: 'mono',
  desktopChannels: 'stereo',
};

export const LOSSY_BITRATES: Readonly<Record<'aac' | 'opus', readonly number[]>> = {
  aac: [128, 160, 192, 256, 320],
  opus: [96, 128, 160, 192, 256, 320],
};
export const DEFAULT_BITRATE: Readonly<Record<'aac' | 'opus', number>> = { aac: 320, opus: 192 };

/** Printed once by the capture graphs when the first frame passes. */
export const CAPTURE_MARKER = 9090909;

export const VENDOR_NVIDIA = 4318;
export const VENDOR_INTEL = 32902;
export const VENDOR_AMD = 4098;

// ---- encoders ---------------------------------------------------------------------------------

export type EncoderFamily = 'nvenc' | 'qsv' | 'amf' | 'videotoolbox' | 'software';

export function encoderFamily(encoder: string): EncoderFamily {
  if (encoder.startsWith('lib')) return 'software';
  if (encoder.endsWith('_nvenc')) return 'nvenc';
  if (encoder.endsWith('_qsv')) return 'qsv';
  if (encoder.endsWith('_amf')) return 'amf';
  if (encoder.endsWith('_videotoolbox')) return 'videotoolbox';
  return 'software';
}

/** The PCI vendor of a hardware family; undefined for the others. */
export function familyVendor(encoder: string): number | undefined {
  switch (encoderFamily(encoder)) {
    case 'nvenc':
      return VENDOR_NVIDIA;
    case 'qsv':
      return VENDOR_INTEL;
    case 'amf':
      return VENDOR_AMD;
    default:
      return undefined;
  }
}

export const isSoftwareEncoder = (encoder: string) => encoder.startsWith('lib');

export function codecOfEncoder(encoder: string): VideoCodec {
  if (encoder.startsWith('av1_') || encoder === 'libsvtav1' || encoder === 'libaom-av1') return 'av1';
  if (encoder.startsWith('hevc') || encoder === 'libx265') return 'hevc';
  return 'h264';
}

export function pixelFormatOf(encoder: string): 'yuv420p' | 'nv12' {
  return encoder === 'libx265' || encoder === 'libsvtav1' || encoder === 'libaom-av1' ? 'yuv420p' : 'nv12';
}

const OWN_QUALITY: Readonly<Record<string, readonly [number, number]>> = {
  h264_nvenc: [24, 25],
  hevc_nvenc: [24, 26],
  av1_nvenc: [31, 33],
};
const CODEC_QUALITY: Readonly<Record<VideoCodec, readonly [number, number]>> = {
  h264: [16, 18],
  hevc: [20, 22],
  av1: [24, 30],
};

/** The quality number q of a take. */
export function qualityNumber(encoder: string, quality: RecordingQuality): number {
  const pair = OWN_QUALITY[encoder] ?? CODEC_QUALITY[codecOfEncoder(encoder)];
  return quality === 'best' ? pair[0] : pair[1];
}

export interface EncoderSettings {
  pipeline: RecordingPipeline;
  quality: RecordingQuality;
  fps: number;
}

function ownEncoderOptions(encoder: string, quality: RecordingQuality, fps: number): string[] {
  const q = qualityNumber(encoder, quality);
  const depth = String(Math.max(4, Math.round((fps * 4) / 15)));
  switch (encoder) {
    case 'h264_nvenc':
    case 'hevc_nvenc':
    case 'av1_nvenc':
      return ['-preset', 'p5', '-tune', 'hq', '-rc', 'vbr', '-cq', String(q), '-b:v', '0'];
    case 'h264_qsv':
    case 'hevc_qsv':
      return ['-preset', 'medium', '-low_power', '1', '-async_depth', depth, '-global_quality', String(q)];
    case 'av1_qsv':
      return ['-preset', 'medium', '-low_power', '1', '-async_depth', depth, '-global_quality',
        String(Math.min(51, Math.max(1, Math.round((q * 51) / 63))))];
    case 'h264_amf':
    case 'hevc_amf':
      return ['-quality', 'quality', '-rc', 'cqp', '-qp_i', String(q), '-qp_p', String(q), '-qp_b', String(q)];
    case 'av1_amf': {
      const a = String(Math.min(255, Math.max(0, Math.round((q * 255) / 63))));
      return ['-quality', 'quality', '-rc', 'cqp', '-qp_i', a, '-qp_p', a];
    }
    case 'libsvtav1':
      return ['-preset', '9', '-crf', String(q)];
    case 'libaom-av1':
      return ['-usage', 'realtime', '-cpu-used', '8', '-row-mt', '1', '-crf', String(q), '-b:v', '0'];
    case 'libx264':
      // Without the zero-latency tuning the encoder holds up to a second of pictures (a frame per
      // thread, its lookahead, B-frames). ffmpeg reads the take's sound only as far as the picture
      // has been written, so the last second of sound is still unread when the take stops, and lost.
      return ['-preset', 'veryfast', '-tune', 'zerolatency', '-x264-params', 'me=umh:merange=64', '-crf', String(q)];
    case 'libx265':
      return ['-preset', 'veryfast', '-x265-params', 'log-level=error', '-crf', String(q)];
    case 'h264_videotoolbox':
    case 'hevc_videotoolbox':
      return ['-allow_sw', '0', '-realtime', '1', '-b:v', quality === 'best' ? '24M' : '12M'];
    default:
      return [];
  }
}

/** "-c:v" and the encoder's options, the keyframe distance, B-frames and the colour tags. */
export function recordingVideoEncoderArgs(source: EncoderSettings): string[] {
  const { encoder, path } = source.pipeline;
  const family = encoderFamily(encoder);
  const codec = codecOfEncoder(encoder);
  const zeroCopy = path === 'zero-copy';
  const args = ['-c:v', encoder, ...ownEncoderOptions(encoder, source.quality, source.fps), '-g', String(source.fps)];
  // A B-frame holds its picture back in the encoder; libx264's zero-latency tuning has none.
  if (codec !== 'av1' && encoder !== 'libx264') args.push('-bf', '2');
  args.push(
    '-colorspace', zeroCopy && family === 'nvenc' ? 'bt470bg' : 'bt709',
    '-color_primaries', 'bt709', '-color_trc', 'bt709', '-color_range', 'tv',
  );
  const primaries = codec === 'av1' ? 'color_primaries' : 'colour_primaries';
  let tags = `${codec}_metadata=${primaries}=1:transfer_characteristics=1`;
  if (!(zeroCopy && (family === 'nvenc' || family === 'amf'))) tags += ':matrix_coefficients=1';
  args.push('-bsf:v', tags);
  return args;
}

// ---- sizes ------------------------------------------------------------------------------------

export const evenSize = (x: number) => Math.max(2, Math.round(x / 2) * 2);

export interface Size {
  width: number;
  height: number;
}

/** The output size of W x H at a resolution setting (the short side's limit). */
export function scaledSize(width: number, height: number, resolution: RecordingResolution): Size {
  const short = Math.min(width, height);
  if (resolution === 'native' || short <= resolution) return { width: evenSize(width), height: evenSize(height) };
  const k = resolution / short;
  return { width: evenSize(width * k), height: evenSize(height * k) };
}

const sameSize = (a: Size, b: Size) => a.width === b.width && a.height === b.height;

/** Whether the output size differs from the even native size. */
export function needsScaling(width: number, height: number, resolution: RecordingResolution): boolean {
  return !sameSize(scaledSize(width, height, resolution), { width: evenSize(width), height: evenSize(height) });
}

// ---- the screen ---------------------------------------------------------------------------------

const HANDLE_MAX = '18446744073709551615';

function checkMonitorHandle(handle: string): void {
  const valid =
    /^[1-9][0-9]{0,19}$/.test(handle) && (handle.length < HANDLE_MAX.length || handle <= HANDLE_MAX);
  if (!valid) throw new Error('Invalid recording monitor handle.');
}

/** The frame-rate cap of the Windows graphics capture source. */
export function captureMaxFramerate(fps: number, refreshHz: number | undefined, crossAdapter: boolean): number {
  if (crossAdapter) return 2 * fps;
  const r = refreshHz !== undefined && refreshHz > 0 ? refreshHz / fps : Number.NaN;
  if (!Number.isInteger(r) || r < 4) return 1000;
  let i = Math.floor(r / 2);
  while (r % i !== 0) i -= 1;
  return i > 1 ? Math.floor((refreshHz as number) / (i - 0.5)) : 1000;
}

function crossAdapter(source: ScreenSource): boolean {
  const family = familyVendor(source.pipeline.encoder);
  return (
    source.pipeline.path === 'zero-copy' &&
    family !== undefined &&
    source.adapterVendor !== undefined &&
    source.adapterVendor > 0 &&
    family !== source.adapterVendor
  );
}

const MARKER = `,setpts=PTS+0*if(eq(N\\,0)\\,print(${CAPTURE_MARKER})\\,0)`;

/** The marker with the wall clock kept for the stall probe, and the probe for frame rate F. */
function markerWithStallProbe(fps: number): string {
  const f = String(fps);
  return (
    `,setpts=PTS+0*st(1\\,time(0))+0*if(eq(N\\,0)\\,print(${CAPTURE_MARKER})+st(2\\,ld(1))\\,0)` +
    `+0*st(3\\,ld(1)-ld(0))+0*st(0\\,ld(1))+0*if(gt(N\\,0)*gt(ld(1)-ld(2)\\,1)*gt(ld(3)*${f}\\,1.5)` +
    `\\,print(-(N*1000+min((round(ld(3)*${f})-1)\\,999)))\\,0)`
  );
}

function colourTag(pipeline: RecordingPipeline): string {
  const extra = pipeline.path === 'zero-copy' && encoderFamily(pipeline.encoder) === 'nvenc';
  return `setparams=color_primaries=bt709:color_trc=bt709${extra ? ':colorspace=bt470bg:range=tv' : ''}`;
}

/** "scale=", the size when it changes, the BT.709 conversion, the pixel format and the colour tags. */
function scalePart(size: Size, scaled: boolean, pipeline: RecordingPipeline): string {
  const resize = scaled ? `w=${size.width}:h=${size.height}:flags=bicubic:` : '';
  return `scale=${resize}out_color_matrix=bt709:out_range=tv,format=${pixelFormatOf(pipeline.encoder)},${colourTag(pipeline)}[v]`;
}

function windowsConversion(source: ScreenSource, size: Size, scaled: boolean): string {
  const { pipeline } = source;
  const rotation = source.hmonitor !== undefined ? 0 : source.rotation;
  if (pipeline.path === 'zero-copy') {
    if (encoderFamily(pipeline.encoder) !== 'qsv') return `${colourTag(pipeline)}[v]`;
    const turn = { 0: '', 90: ':transpose=clock', 180: ':transpose=reversal', 270: ':transpose=cclock' }[rotation];
    const resize = scaled ? `:w=${size.width}:h=${size.height}` : '';
    return `hwmap=derive_device=qsv,format=qsv,vpp_qsv=format=nv12${turn}:out_color_matrix=bt709:out_range=tv${resize},${colourTag(pipeline)}[v]`;
  }
  const turn = { 0: '', 90: 'transpose=clock,', 180: 'hflip,vflip,', 270: 'transpose=cclock,' }[rotation];
  return `hwdownload,format=bgra,${turn}${scalePart(size, scaled, pipeline)}`;
}

function checkDisplayIndex(value: number | undefined): number {
  if (value === undefined || !Number.isSafeInteger(value) || value < 0) throw new Error('Invalid recording display.');
  return value;
}

function checkX11Display(source: ScreenSource): string {
  const display = source.x11 ?? '';
  if (!/^:[0-9]{1,5}(\.[0-9]{1,3})?$/.test(display)) throw new Error('Invalid recording display.');
  return `${display}+${checkDisplayIndex(source.x)},${checkDisplayIndex(source.y)}`;
}

/** The marked capture graph of a screen, "[v]" at its end. */
export function screenCaptureGraph(source: ScreenSource): string {
  const size = scaledSize(source.width, source.height, source.resolution);
  const scaled = needsScaling(source.width, source.height, source.resolution);
  const fps = `,fps=${source.fps},`;
  if (source.platform === 'macos') {
    return `[0:v]fps=${source.fps}${MARKER},scale=${size.width}:${size.height}:out_color_matrix=bt709:out_range=tv,format=yuv420p,${colourTag(source.pipeline)}[v]`;
  }
  if (source.platform === 'linux') {
    // The X server hands over system-memory frames: the download path's conversion without the
    // download itself.
    return `[0:v]${markerWithStallProbe(source.fps).slice(1)}${fps}${scalePart(size, scaled, source.pipeline)}`;
  }
  let capture: string;
  if (source.hmonitor !== undefined) {
    checkMonitorHandle(source.hmonitor);
    const cap = captureMaxFramerate(source.fps, source.refreshHz, crossAdapter(source));
    capture = `gfxcapture=hmonitor=${source.hmonitor}:max_framerate=${cap}:capture_cursor=${source.captureCursor ? 1 : 0}${MARKER}`;
  } else {
    capture = `ddagrab=output_idx=${source.output}:framerate=500:draw_mouse=${source.captureCursor ? 1 : 0}${markerWithStallProbe(source.fps)}`;
  }
  return `${capture}${fps}${windowsConversion(source, size, scaled)}`;
}

/** The hardware devices the Windows capture graph runs on; nothing elsewhere. */
export function captureDeviceArgs(source: ScreenSource): string[] {
  if (source.platform !== 'windows') return [];
  const { pipeline } = source;
  const vendor = familyVendor(pipeline.encoder);
  const device =
    source.hmonitor !== undefined && pipeline.path === 'zero-copy' && vendor !== undefined
      ? `d3d11va=cap:,vendor_id=0x${vendor.toString(16).padStart(4, '0')}`
      : `d3d11va=cap:${source.adapter}`;
  const args = ['-init_hw_device', device];
  if (pipeline.path === 'download' && encoderFamily(pipeline.encoder) === 'nvenc') args.push('-init_hw_device', 'cuda=nv');
  args.push('-filter_hw_device', 'cap');
  return args;
}

/** The screen as an "-i" input where it is one (Linux, macOS); on Windows it is a graph source. */
export function screenInputArgs(source: ScreenSource): string[] {
  if (source.platform === 'linux') {
    const input = checkX11Display(source);
    return ['-thread_queue_size', '512', '-f', 'x11grab', '-framerate', String(source.fps),
      '-draw_mouse', source.captureCursor ? '1' : '0', '-video_size', `${source.width}x${source.height}`, '-i', input];
  }
  if (source.platform === 'macos') {
    const output = checkDisplayIndex(source.output);
    return ['-thread_queue_size', '512', '-f', 'avfoundation', '-capture_cursor', source.captureCursor ? '1' : '0',
      '-framerate', String(source.fps), '-pixel_format', 'bgra', '-i', `Capture screen ${output}:none`];
  }
  return [];
}

// ---- the camera -------------------------------------------------------------------------------

/** A camera take's frame rate: 30 unless a positive finite number, then rounded into 1..60. */
export function cameraOutputFps(value: number | undefined): number {
  if (value === undefined || !Number.isFinite(value) || value <= 0) return 30;
  return Math.min(60, Math.max(1, Math.round(value)));
}

/** The camera's device input; `live` reads the pictures the core feeds instead. */
export function cameraInputArgs(source: CameraSource, live: boolean): string[] {
  const size = `${source.width}x${source.height}`;
  if (live && source.liveInput !== undefined) {
    return ['-thread_queue_size', '8', '-probesize', '32', '-analyzeduration', '0', '-f', 'rawvideo',
      '-pixel_format', 'bgra', '-video_size', size, '-framerate', String(cameraOutputFps(source.outputFps)), '-i', source.liveInput];
  }
  if (source.platform === 'macos') {
    if (!/^[0-9]+$/.test(source.device)) throw new Error('Invalid recording camera.');
    return ['-thread_queue_size', '512', '-f', 'avfoundation', '-video_size', size, '-framerate', String(source.deviceFps),
      '-pixel_format', 'bgra', '-i', `${source.device}:none`];
  }
  if (source.platform === 'linux') {
    if (!/^\/dev\/video[0-9]{1,3}$/.test(source.device)) throw new Error('Invalid recording camera.');
    const format = source.inputFormat !== undefined ? ['-input_format', source.inputFormat] : [];
    return ['-thread_queue_size', '512', '-f', 'v4l2', ...format, '-video_size', size, '-framerate', String(source.deviceFps),
      '-i', source.device];
  }
  return ['-thread_queue_size', '512', '-f', 'dshow', '-video_size', size, '-framerate', String(source.deviceFps),
    '-i', `video=${source.device}`];
}

/** The output size of a camera take: of the crop when it cuts, else of the even picture. */
export function cameraTakeSize(source: CameraSource): { base: Size; size: Size; cropping: boolean } {
  const even = { width: evenSize(source.width), height: evenSize(source.height) };
  const crop = source.crop;
  const cropping = crop !== undefined && (crop.width < even.width || crop.height < even.height);
  const base = cropping ? { width: crop.width, height: crop.height } : even;
  return { base, size: scaledSize(base.width, base.height, source.resolution), cropping };
}

/** The marked camera graph; with `preview` it also feeds "[pv]", a small picture for the core. */
export function cameraGraph(source: CameraSource, preview: boolean): string {
  const { base, size, cropping } = cameraTakeSize(source);
  let graph = `[0:v]fps=${cameraOutputFps(source.outputFps)}${MARKER}`;
  if (cropping && source.crop) graph += `,crop=${source.crop.width}:${source.crop.height}:${source.crop.x}:${source.crop.y}`;
  if (source.mirror) graph += ',hflip';
  const scale = scalePart(size, !sameSize(size, base), source.pipeline);
  return preview
    ? `${graph},split=2[rec][pv];[rec]${scale};[pv]fps=30,scale=640:-2:flags=fast_bilinear,format=yuvj420p[pv]`
    : `${graph},${scale}`;
}

// ---- sound ------------------------------------------------------------------------------------

interface AudioInput {
  url: string;
  title: string;
  mono: boolean;
  label: string;
}

function audioInputsOf(audio: AudioSetup): AudioInput[] {
  const inputs: AudioInput[] = [];
  if (audio.mic !== undefined) {
    inputs.push({ url: audio.mic, title: 'Microphone', mono: audio.encoding.micChannels === 'mono', label: 'm' });
  }
  if (audio.desktop !== undefined) {
    inputs.push({ url: audio.desktop, title: 'Computer audio', mono: audio.encoding.desktopChannels === 'mono', label: 'd' });
  }
  return inputs;
}

const MONO_PAN = 'pan=mono|c0=0.5*c0+0.5*c1';
const STEREO_PAN = 'pan=stereo|c0=0.5*c0+0.5*c1|c1=0.5*c0+0.5*c1';

export interface AudioParts {
  inputs: string[];
  graphs: string[];
  maps: string[];
  titles: string[];
  /** Channel count of each output stream. */
  streams: number[];
}

/**
 * The loopback sound inputs and their graphs, maps, titles and streams; `first` is the first index.
 * `skipFrames` leaves out each input's first frames.
 */
export function audioParts(audio: AudioSetup, first: number, skipFrames = 0): AudioParts {
  const inputs = audioInputsOf(audio);
  const parts: AudioParts = { inputs: [], graphs: [], maps: [], titles: [], streams: [] };
  // Without the small probe ffmpeg waits for seconds of sound before it opens the next input, and
  // the sound only flows once the picture has started: the take would never begin.
  for (const input of inputs) {
    parts.inputs.push('-thread_queue_size', '4096', '-probesize', '32', '-analyzeduration', '0', '-f', 'f32le', '-ar', '48000', '-ac', '2', '-i', input.url);
  }
  const ref = (k: number) => `${k + first}:a`;
  const skip = skipFrames > 0 ? [`atrim=start_sample=${skipFrames}`, 'asetpts=PTS-STARTPTS'] : [];
  /** The input's filters, or none when it goes to the output as it comes. */
  const chainOf = (input: AudioInput, k: number, pan: string) => {
    const filters = [...skip, ...(input.mono ? [pan] : [])];
    return filters.length > 0 ? `[${ref(k)}]${filters.join(',')}[${input.label}]` : null;
  };
  if (inputs.length === 2 && audio.layout === 'mixed') {
    const bothMono = inputs.every((input) => input.mono);
    const pan = bothMono ? MONO_PAN : STEREO_PAN;
    const chains = inputs.map((input, k) => chainOf(input, k, pan));
    const mix = inputs.map((input, k) => (chains[k] !== null ? `[${input.label}]` : `[${ref(k)}]`)).join('');
    parts.graphs.push('-filter_complex', [...chains.filter((chain) => chain !== null), `${mix}amix=inputs=2:normalize=0:duration=longest[a]`].join(';'));
    parts.maps.push('-map', '[a]');
    parts.streams.push(bothMono ? 1 : 2);
    return parts;
  }
  inputs.forEach((input, k) => {
    const chain = chainOf(input, k, MONO_PAN);
    if (chain !== null) {
      parts.graphs.push('-filter_complex', chain);
      parts.maps.push('-map', `[${input.label}]`);
    } else {
      parts.maps.push('-map', ref(k));
    }
    parts.streams.push(input.mono ? 1 : 2);
    if (inputs.length === 2) parts.titles.push(`-metadata:s:a:${k}`, `title=${input.title}`);
  });
  return parts;
}

/** The allowed lossy bitrate nearest `kbps` (ties keep the lower). */
export function nearestBitrate(codec: 'aac' | 'opus', kbps: number): number {
  const allowed = LOSSY_BITRATES[codec];
  const target = Number.isFinite(kbps) ? kbps : DEFAULT_BITRATE[codec];
  let best = allowed[0];
  for (const value of allowed) {
    if (Math.abs(value - target) < Math.abs(best - target)) best = value;
  }
  return best;
}

/** The audio codec options for output streams of the given channel counts. */
export function recordingAudioCodecArgs(encoding: RecordingAudioEncoding, streams: readonly number[]): string[] {
  const rate = String(encoding.codec === 'opus' ? 48000 : encoding.sampleRate);
  const deep = encoding.bitDepth === 24;
  switch (encoding.codec) {
    case 'aac':
    case 'opus': {
      const kbps = nearestBitrate(encoding.codec, encoding.bitrateKbps);
      const args = ['-c:a', encoding.codec === 'aac' ? 'aac' : 'libopus'];
      streams.forEach((channels, k) => args.push(`-b:a:${k}`, `${channels === 1 ? Math.round(kbps / 2) : kbps}k`));
      return [...args, '-ar', rate];
    }
    case 'flac':
      return ['-c:a', 'flac', '-sample_fmt', deep ? 's32' : 's16', ...(deep ? ['-bits_per_raw_sample', '24'] : []), '-ar', rate];
    case 'pcm':
      return ['-c:a', deep ? 'pcm_s24le' : 'pcm_s16le', '-ar', rate];
  }
}

/** Whether the container holds the audio codec: MOV AAC and PCM, MP4 all but PCM, MKV all. */
export function containerHoldsAudio(format: RecordingFormat, codec: AudioCodec): boolean {
  if (format === 'mov') return codec === 'aac' || codec === 'pcm';
  if (format === 'mp4') return codec !== 'pcm';
  return true;
}

export const containerHoldsVideo = (format: RecordingFormat, codec: VideoCodec) => !(format === 'mov' && codec === 'av1');

function checkAudioContainer(format: RecordingFormat, audio: AudioSetup): void {
  if (audioInputsOf(audio).length > 0 && !containerHoldsAudio(format, audio.encoding.codec)) {
    throw new Error(`${format.toUpperCase()} cannot hold ${audio.encoding.codec.toUpperCase()} audio.`);
  }
}

/** The container options; written right before the output path. */
export function recordingContainerArgs(format: RecordingFormat, codec: VideoCodec): string[] {
  if (!containerHoldsVideo(format, codec)) throw new Error('AV1 requires MP4 or MKV.');
  if (format === 'mkv') return ['-flush_packets', '1', '-cluster_time_limit', '1000', '-f', 'matroska'];
  return ['-flush_packets', '1', ...(codec === 'hevc' ? ['-tag:v', 'hvc1'] : []),
    '-movflags', '+hybrid_fragmented+frag_keyframe', '-frag_duration', '1000000', '-f', format];
}

// ---- takes ------------------------------------------------------------------------------------

const COMMON_HEAD = ['-hide_banner', '-nostats', '-loglevel', 'info', '-progress', 'pipe:1', '-n'];

function soundTail(audio: AudioSetup, parts: AudioParts): string[] {
  return parts.streams.length > 0 ? [...recordingAudioCodecArgs(audio.encoding, parts.streams), ...parts.titles] : [];
}

export function screenRecordingArgs(
  source: ScreenSource,
  audio: AudioSetup,
  outputPath: string,
  format: RecordingFormat = 'mkv',
): string[] {
  checkAudioContainer(format, audio);
  const codec = codecOfEncoder(source.pipeline.encoder);
  const container = recordingContainerArgs(format, codec);
  const input = screenInputArgs(source);
  const parts = audioParts(audio, input.length > 0 ? 1 : 0);
  return [
    ...COMMON_HEAD,
    ...captureDeviceArgs(source),
    ...input,
    ...parts.inputs,
    '-filter_complex', screenCaptureGraph(source),
    ...parts.graphs,
    '-map', '[v]',
    ...parts.maps,
    '-max_muxing_queue_size', '4096',
    ...recordingVideoEncoderArgs(source),
    ...soundTail(audio, parts),
    ...container,
    outputPath,
  ];
}

export function cameraRecordingArgs(
  source: CameraSource,
  audio: AudioSetup,
  outputPath: string,
  format: RecordingFormat = 'mkv',
  previewUrl?: string,
): string[] {
  checkAudioContainer(format, audio);
  const fps = cameraOutputFps(source.outputFps);
  const container = recordingContainerArgs(format, codecOfEncoder(source.pipeline.encoder));
  const parts = audioParts(audio, 1);
  const preview = previewUrl !== undefined;
  return [
    ...COMMON_HEAD,
    ...cameraInputArgs(source, true),
    ...parts.inputs,
    '-filter_complex', cameraGraph(source, preview),
    ...parts.graphs,
    '-map', '[v]',
    ...parts.maps,
    '-max_muxing_queue_size', '4096',
    ...recordingVideoEncoderArgs({ pipeline: source.pipeline, quality: source.quality, fps }),
    ...soundTail(audio, parts),
    ...container,
    outputPath,
    ...(preview ? ['-map', '[pv]', '-c:v', 'mjpeg', '-q:v', '5', '-f', 'image2pipe', previewUrl] : []),
  ];
}

/**
 * The frames an AAC encoder puts before the first one it is given. A reader skips them only where
 * the file says so, which Matroska and fragmented MP4 files do not: a sound-only take's sound
 * would play that much (21 ms) after its moment on the take's clock, by which a voiceover is
 * placed. So the take leaves out as many frames of its input, and its MP4 or MOV file no edit list
 * (an ffmpeg that finishes the file whole would write one that skips them again). The input's
 * first 1,024 frames are the recorder's silence from before any sound, so nothing heard is lost.
 * Opus files carry their delay, which readers skip.
 */
const AAC_ENCODER_DELAY_FRAMES = 1024;

export function audioRecordingArgs(audio: AudioSetup, outputPath: string, format: RecordingFormat = 'mkv'): string[] {
  const delay = audio.encoding.codec === 'aac' ? AAC_ENCODER_DELAY_FRAMES : 0;
  const parts = audioParts(audio, 0, delay);
  if (parts.streams.length === 0) throw new Error('Enable microphone or computer audio to record.');
  checkAudioContainer(format, audio);
  return [
    ...COMMON_HEAD,
    ...parts.inputs,
    ...parts.graphs,
    ...parts.maps,
    '-vn',
    ...recordingAudioCodecArgs(audio.encoding, parts.streams),
    ...parts.titles,
    ...(delay > 0 && format !== 'mkv' ? ['-use_editlist', '0'] : []),
    ...recordingContainerArgs(format, 'h264'),
    outputPath,
  ];
}

const two = (n: number) => String(n).padStart(2, '0');

/** "Recording YYYY-MM-DD HH-MM-SS" in local time. */
export function defaultRecordingName(date: Date): string {
  return (
    `Recording ${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())} ` +
    `${two(date.getHours())}-${two(date.getMinutes())}-${two(date.getSeconds())}`
  );
}

/** The file type of a take: the format for picture takes; "m4a", "mka" or "mov" for sound only. */
export function recordingExtension(format: RecordingFormat, soundOnly: boolean): string {
  if (!soundOnly) return format;
  return { mp4: 'm4a', mkv: 'mka', mov: 'mov' }[format];
}
