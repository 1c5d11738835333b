// Sound-only exports of many pieces: one ffmpeg process per clip or gap, each writing a numbered
// scratch file, then one process joining them without encoding again (PCM pieces are encoded once
// at the join).

import type { ProjectSource } from '../../project/model/sources';
import { SOUND_ON_FILE_TIMELINE } from '../../media/pcm';
import { edgeFades, spreadMono, type AudioFormat } from './clipFilters';
import { seconds } from './filterNumbers';
import { audioArguments, containerArguments, type EncoderOptions } from './encoderArgs';
import type { RenderClip, RenderGap } from './resolveStoryline';
import { channelsAsked, clipSoundSteps, commonSoundShape, concatList, orderedItems, progressArgs, EMPTY_TIMELINE, NO_SOURCES, stillInAudioGraph, type ClipItem, type RenderCommand, type RenderOptions } from './storylineGraph';

/** The extension of a sound segment for the export's container. */
export function soundSegmentExtension(container: string | undefined, lossless: boolean): string {
  if (lossless) return 'wav';
  if (container === 'flac') return 'mkv';
  return container === undefined || container === 'm4a' ? 'm4a' : 'mkv';
}

function silence(duration: number, format: AudioFormat): string[] {
  return ['-f', 'lavfi', '-i', `anullsrc=r=${format.sampleRate}:cl=${format.channelLayout ?? 'stereo'}:d=${seconds(duration)}`];
}

/**
 * The segment commands of a sound-only storyline and the join into `options.outputPath`; with
 * `lossless`, every segment is PCM with an exact sample count.
 */
export function soundSegmentCommands(
  input: { clips: readonly RenderClip[]; gaps: readonly RenderGap[]; sources: readonly ProjectSource[] },
  options: RenderOptions,
  lossless = false,
): RenderCommand[] {
  if (input.sources.length === 0) throw new Error(NO_SOURCES);
  const items = orderedItems(input.clips, input.gaps, new Map(input.sources.map((source) => [source.id, source])), []);
  if (items.length === 0) throw new Error(EMPTY_TIMELINE);
  const still = items.find((item): item is ClipItem => item.kind === 'clip' && item.isImage);
  if (still) throw new Error(stillInAudioGraph(still.source.sourcePath));
  const exportOptions = options.encoderOptions;
  const common = commonSoundShape(items) ?? { sampleRate: 48000, channelLayout: 'stereo' as const };
  // Two channels asked of mono pieces: each spreads its own, as the join's upmix puts mono 3 dB down.
  const format: AudioFormat = channelsAsked(exportOptions) === 'stereo' ? { ...common, channelLayout: 'stereo' } : common;
  const pcm = lossless || exportOptions.audioCodec === 'flac';
  const extension = soundSegmentExtension(exportOptions.container, lossless);
  const segmentSound: EncoderOptions = pcm ? { ...exportOptions, audioCodec: 'pcm', audioBitDepth: exportOptions.audioBitDepth ?? 16 } : exportOptions;
  const shape = ['-ar', String(format.sampleRate), ...(format.channelLayout ? ['-ac', format.channelLayout === 'mono' ? '1' : '2'] : [])];
  const prefix = options.tempPrefix ? `${options.tempPrefix}_` : '';
  const paths: string[] = [];
  const commands = items.map((item, index): RenderCommand => {
    const path = `${options.tempDir}/${prefix}seg_${String(index).padStart(4, '0')}.${extension}`;
    paths.push(path);
    const duration = item.duration;
    const exact = (chain: string) => {
      if (!lossless) return chain;
      const n = Math.max(1, Math.round(duration * format.sampleRate));
      const layout = format.channelLayout ? `:channel_layouts=${format.channelLayout}` : '';
      return [chain, `aformat=sample_rates=${format.sampleRate}${layout},apad=whole_len=${n},atrim=end_sample=${n},asetpts=N/SR/TB`].filter(Boolean).join(',');
    };
    const sounding = item.kind === 'clip' && item.soundOn;
    const reads = sounding
      ? ['-ss', seconds(item.localIn), '-i', item.source.sourcePath]
      : silence(duration, format);
    const chain = sounding
      ? [SOUND_ON_FILE_TIMELINE, spreadMono(format, item.source.info.audioChannels), clipSoundSteps(item, options.audioFade, format.sampleRate)].filter(Boolean).join(',')
      : edgeFades(duration, options.audioFade);
    const filter = exact(chain);
    return {
      args: [
        '-hide_banner', '-y', ...reads, '-t', seconds(duration), '-vn',
        ...(filter ? ['-af', filter] : []), ...shape, ...audioArguments({ ...segmentSound, audioSampleRate: undefined, audioChannels: undefined }),
        ...(lossless ? ['-rf64', 'auto'] : []), ...progressArgs, path,
      ],
      files: [],
    };
  });
  const list = concatList(`${options.tempDir}/${prefix}concat.txt`, paths);
  commands.push({
    args: [
      '-hide_banner', '-y', '-f', 'concat', '-safe', '0', '-i', list.path,
      ...(pcm ? audioArguments(exportOptions) : ['-c', 'copy']),
      ...containerArguments(exportOptions.container, options.faststart ?? false),
      ...progressArgs, options.outputPath,
    ],
    files: [list],
  });
  return commands;
}
