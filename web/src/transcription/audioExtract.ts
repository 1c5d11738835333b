// The ffmpeg arguments that cut a span of an input's sound into mono audio for a speech service.

import type { ChunkCodec, TimeRange } from './chunkPlan';

export interface AudioExtractOptions {
  span?: TimeRange;
  codec: ChunkCodec;
  /** The input's audio stream index; the first audio stream when absent. */
  streamIndex?: number;
  sampleRate?: number;
  bitrate?: string;
  /**
   * The output lasts the whole span even where the input's sound ends sooner (silence is added):
   * for pieces laid end to end, whose later times are counted from the spans' lengths.
   */
  fillSpan?: boolean;
}

/** Spans that start before this (seconds) are cut from the sound decoded from the file's start. */
const DECODE_FROM_START_BELOW = 1;

export function audioExtractArgs(input: string, output: string, options: AudioExtractOptions): string[] {
  const { span, codec } = options;
  if (span && !(Number.isFinite(span.start) && span.start >= 0 && Number.isFinite(span.end) && span.end > span.start)) {
    throw new Error('audio extract span needs a start at or after 0 and an end after it.');
  }
  const index = options.streamIndex;
  const stream = index !== undefined && Number.isInteger(index) && index >= 0 ? `0:${index}` : '0:a:0';
  const args = ['-hide_banner', '-y'];
  // A seek on the input to a point in the first tenth of a second of an Opus track in WebM drops
  // its opening 60 ms (ffmpeg takes it for the codec's pre-roll), so every word of a clip that
  // starts there would come early; a span that starts that near is decoded from the beginning.
  const seekInput = span !== undefined && span.start >= DECODE_FROM_START_BELOW;
  if (seekInput) args.push('-ss', span.start.toFixed(6));
  args.push('-i', input, '-map', stream);
  if (span && !seekInput && span.start > 0) args.push('-ss', span.start.toFixed(6));
  if (span) args.push('-t', (span.end - span.start).toFixed(6));
  args.push('-vn', '-ac', '1', '-ar', String(options.sampleRate ?? 16000));
  // The sound is laid on the file's own timeline: a track that starts after the picture (a camera's
  // late sound, footage cut from a stream) or that skips gets silence there, so that its words keep
  // the times at which they are heard with the picture, and not the times counted from its first
  // sample.
  const filters = ['aresample=async=1:first_pts=0'];
  if (span && options.fillSpan) filters.push('apad');
  args.push('-af', filters.join(','));
  if (codec === 'wav') args.push('-c:a', 'pcm_s16le');
  else if (codec === 'flac') args.push('-c:a', 'flac', '-sample_fmt', 's16');
  else args.push('-c:a', 'libopus', '-b:a', options.bitrate ?? '24k');
  args.push(output);
  return args;
}
