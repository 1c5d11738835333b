// Subtitle streams inside media files: which codecs can be imported as text, and the extraction of one
// text stream through ffmpeg into a temporary SRT or ASS file that is read back and always removed.
// The pages' ffmpeg runner is handed in; its work folder holds the temporary file.

import type { FfmpegRunner } from './ffmpegRunner';
import { readAssTrack, parseSubtitleText, type SubtitleReading } from '../project/model/subtitles';

export const TEXT_SUBTITLE_CODECS = [
  'subrip',
  'srt',
  'ass',
  'ssa',
  'mov_text',
  'webvtt',
  'text',
  'microdvd',
  'subviewer',
  'subviewer1',
  'sami',
  'realtext',
  'mpl2',
  'pjs',
  'vplayer',
  'jacosub',
  'stl',
] as const;

export const PICTURE_SUBTITLE_CODECS = [
  'hdmv_pgs_subtitle',
  'dvd_subtitle',
  'dvb_subtitle',
  'xsub',
] as const;

export type SubtitleCodecKind = 'text' | 'picture' | 'unsupported';

export function subtitleCodecKind(codec: string | undefined): SubtitleCodecKind {
  if ((TEXT_SUBTITLE_CODECS as readonly string[]).includes(codec ?? '')) return 'text';
  if ((PICTURE_SUBTITLE_CODECS as readonly string[]).includes(codec ?? '')) return 'picture';
  return 'unsupported';
}

export interface ExtractedSubtitles {
  text: string;
  format: 'srt' | 'ass';
}

/** The ffmpeg arguments that write stream `index` of `path` as SRT or ASS to `output`. */
export function subtitleExtractionArgs(
  path: string,
  stream: { index: number; codec: string },
  output: string,
): string[] {
  const ass = stream.codec === 'ass' || stream.codec === 'ssa';
  const copy = stream.codec === 'ass' ? 'copy' : stream.codec === 'ssa' ? 'ass' : 'srt';
  return [
    '-hide_banner',
    '-v',
    'error',
    '-nostdin',
    '-i',
    path,
    '-map',
    `0:${stream.index}`,
    '-c:s',
    copy,
    '-f',
    ass ? 'ass' : 'srt',
    '-y',
    output,
  ];
}

/** Extracts one text subtitle stream; throws with ffmpeg's reason when it cannot. */
export async function extractSubtitleStream(
  runner: FfmpegRunner,
  path: string,
  stream: { index: number; codec: string },
): Promise<ExtractedSubtitles> {
  if (!Number.isInteger(stream.index) || stream.index < 0)
    throw new Error(`Invalid subtitle stream index ${stream.index}`);
  if (subtitleCodecKind(stream.codec) !== 'text') {
    throw new Error(
      subtitleCodecKind(stream.codec) === 'picture'
        ? 'This subtitle track is made of pictures and cannot be imported as text.'
        : `Subtitle format ${stream.codec} is not supported.`,
    );
  }
  const format = stream.codec === 'ass' || stream.codec === 'ssa' ? 'ass' : 'srt';
  const output = await runner.tempPath(`subtitles_${stream.index}_${crypto.randomUUID()}.${format}`);
  try {
    try {
      await runner.run(subtitleExtractionArgs(path, stream, output));
    } catch (error) {
      const text = error instanceof Error ? error.message : String(error);
      const reason = text.trim().split('\n').pop() || 'ffmpeg failed';
      throw new Error(`Could not read subtitle track ${stream.index}: ${reason}`);
    }
    return { text: new TextDecoder().decode(await runner.readFile(output)), format };
  } finally {
    await runner.removeFile(output);
  }
}

/** The cues of an extracted stream. */
export function readExtractedSubtitles(
  extracted: ExtractedSubtitles,
  name: string,
): SubtitleReading {
  return extracted.format === 'ass'
    ? readAssTrack(extracted.text, name)
    : parseSubtitleText(extracted.text, 'srt', name || 'Subtitles');
}
