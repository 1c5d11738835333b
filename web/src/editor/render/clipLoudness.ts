// Clip normalisation as the inspector and the assistant both run it: which clips can be measured,
// the measurement of a clip's source span on the file that carries its sound, and the volume a
// gain is committed as. Each caller keeps its own refusals, concurrency and messages.

import type { FfmpegRunner } from '../../media/ffmpegRunner';
import type { ProjectClip } from '../../project/model/clips';
import { playingSoundPath } from '../../project/model/clipLook';
import { isPicturePath } from '../../project/model/paths';
import type { ProjectSource } from '../../project/model/sources';
import { stereoAsHeard } from './heardStereo';
import { measureClipLoudness, type LoudnessShort, type NormalizeResult } from './loudness';

/** A measured volume can only follow the clip's one static level, not an animated one. */
export const hasVolumeKeyframes = (clip: ProjectClip) => ((clip.keyframes as Record<string, unknown[]> | undefined)?.volume?.length ?? 0) > 0;

/** Whether the clip's source has sound to measure over a non-empty span. */
export const hasMeasurableAudio = (clip: ProjectClip, source: ProjectSource | undefined): source is ProjectSource =>
  source !== undefined && source.info.hasAudio !== false && !isPicturePath(source.sourcePath) && clip.out > clip.in;

/**
 * Measures the clip's source span on the file the clip plays its sound from: its enhanced speech
 * when that plays in place of the source (a stereo file timed as the source), else the file that
 * holds the source's sound (the extracted track when there is one). It is read as the stereo the
 * listener hears, so that the gain from it lands the heard level on the target whatever the
 * channels: the loudness filter weighs the channels it is given, and a source read as it is stored
 * reads several dB away from what the user hears.
 */
export function measureClipSpan(ffmpeg: FfmpegRunner, clip: ProjectClip, source: ProjectSource, signal: AbortSignal): Promise<LoudnessShort> {
  const enhanced = playingSoundPath(clip);
  if (enhanced) return measureClipLoudness(ffmpeg, clip, enhanced, signal, undefined, stereoAsHeard(2));
  return measureClipLoudness(ffmpeg, clip, source.audioPath ?? source.sourcePath, signal, source.info.audioStreamIndex, stereoAsHeard(source.info.audioChannels));
}

/** The volume a gain is committed as: the clip keeps its volume to a tenth of a percent. */
export const normalizedVolume = (gain: NormalizeResult) => Math.round(gain.volume * 10) / 10;
