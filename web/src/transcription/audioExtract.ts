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

export function audioExtractArgs(input: string, output: string, options: AudioExtractOptions): string[] {
  const { span, codec } = options;
  if (span && !(Number.isFinite(span.start) && span.start >= 0 && Number.isFinite(span.end) && span.end > span.start)) {
    throw new Error('audio extract span needs a start at or after 0 and an end after it.');
  }
  const index = options.streamIndex;
  const stream = index !== undefined && Number.isInteger(index) && index >= 0 ? `0:${index}` : '0:a:0';
  const args = ['-hide_banner', '-y'];
  if (span) args.push('-ss', span.start.toFixed(6));
  args.push('-i', input, '-map', stream);
  if (span) args.push('-t', (span.end - span.start).toFixed(6));
  args.push('-vn', '-ac', '1', '-ar', String(options.sampleRate ?? 16000));
  if (span && options.fillSpan) args.push('-af', 'apad');
  if (codec === 'wav') args.push('-c:a', 'pcm_s16le');
  else if (codec === 'flac') args.push('-c:a', 'flac', '-sample_fmt', 's16');
  else args.push('-c:a', 'libopus', '-b:a', options.bitrate ?? '24k');
  args.push(output);
  return args;
}
