// The Video section's codec and encoder lists: what the container takes and the encoder trials
// found, the saved choice kept visible (disabled) when it is not on offer, and the hint that
// explains which encoder a take will really use.

import { CODEC_LABELS, encoderLabel } from '../recording/encoderChoice';
import type { EncoderCheckResult } from '../recording/encoderScan';
import type { RecorderPrefs } from '../recording/recorderPrefs';
import { codecOfEncoder, containerHoldsVideo, type RecordingPipeline, type VideoCodec } from '../recording/recordingArgs';

export const VIDEO_CODECS: readonly VideoCodec[] = ['av1', 'hevc', 'h264'];

export interface ChoiceEntry {
  value: string;
  /** The text, or a key of the card's texts with its values. */
  label: string | { key: string; values?: Record<string, string> };
  disabled?: boolean;
}

type Prefs = Pick<RecorderPrefs, 'codec' | 'encoder' | 'format'>;

const fits = (prefs: Prefs, pipeline: RecordingPipeline) => containerHoldsVideo(prefs.format, codecOfEncoder(pipeline.encoder));

/** The codecs on offer: those the container takes that a tested encoder provides, in AV1, HEVC, H.264 order. */
export function offeredCodecs(prefs: Prefs, pipeline: EncoderCheckResult): VideoCodec[] {
  return VIDEO_CODECS.filter(
    (codec) => containerHoldsVideo(prefs.format, codec) && pipeline.available.some((p) => codecOfEncoder(p.encoder) === codec),
  );
}

export function codecEntries(prefs: Prefs, pipeline: EncoderCheckResult): ChoiceEntry[] {
  const offered = offeredCodecs(prefs, pipeline);
  const auto = pipeline.pipeline && prefs.codec === 'auto' ? ` — ${CODEC_LABELS[codecOfEncoder(pipeline.pipeline.encoder)]}` : '';
  const entries: ChoiceEntry[] = [{ value: 'auto', label: { key: 'settingsCard.video.automatic', values: { suffix: auto } } }];
  if (prefs.codec !== 'auto' && !offered.includes(prefs.codec)) {
    entries.push({ value: prefs.codec, label: { key: 'settingsCard.video.codecUnavailable', values: { codec: CODEC_LABELS[prefs.codec] } }, disabled: true });
  }
  for (const codec of offered) entries.push({ value: codec, label: CODEC_LABELS[codec] });
  return entries;
}

/** The tested encoders of the chosen codec (every codec for "auto") that the container takes. */
export function listedEncoders(prefs: Prefs, pipeline: EncoderCheckResult): RecordingPipeline[] {
  return pipeline.available.filter((p) => fits(prefs, p) && (prefs.codec === 'auto' || codecOfEncoder(p.encoder) === prefs.codec));
}

export function encoderEntries(prefs: Prefs, pipeline: EncoderCheckResult): ChoiceEntry[] {
  const listed = listedEncoders(prefs, pipeline);
  const chosen = pipeline.pipeline ? encoderLabel(pipeline.pipeline) : undefined;
  const entries: ChoiceEntry[] = [{ value: 'auto', label: { key: 'settingsCard.video.automatic', values: { suffix: chosen ? ` — ${chosen}` : '' } } }];
  if (prefs.encoder !== 'auto' && !listed.some((p) => p.encoder === prefs.encoder)) {
    entries.push({
      value: prefs.encoder,
      label: { key: 'settingsCard.video.encoderUnavailable', values: { encoder: prefs.encoder, using: chosen ?? '' } },
      disabled: true,
    });
  }
  if (listed.length === 0) {
    entries.push({ value: '', label: { key: pipeline.scanning ? 'settingsCard.video.checking' : 'settingsCard.video.noCompatible' }, disabled: true });
  }
  listed.forEach((p, index) =>
    entries.push({ value: p.encoder, label: index === 0 ? { key: 'settingsCard.video.recommended', values: { name: encoderLabel(p) } } : encoderLabel(p) }),
  );
  return entries;
}

export type EncoderHint =
  | { key: 'testing' }
  | { key: 'perFile'; screen: string; camera: string }
  | { key: 'savedUnavailable'; encoder: string | null }
  | { key: 'autoTwoFiles' | 'autoCamera' | 'autoScreen' };

export interface HintInput {
  prefs: Prefs;
  pipeline: EncoderCheckResult;
  twoFiles: boolean;
  webcam: boolean;
  screenPick?: RecordingPipeline | null;
  cameraPick?: RecordingPipeline | null;
}

export function encoderHint({ prefs, pipeline, twoFiles, webcam, screenPick, cameraPick }: HintInput): EncoderHint {
  if (pipeline.scanning) return { key: 'testing' };
  if (twoFiles && prefs.encoder !== 'auto' && screenPick && cameraPick && (screenPick.encoder !== prefs.encoder || cameraPick.encoder !== prefs.encoder)) {
    return { key: 'perFile', screen: encoderLabel(screenPick), camera: encoderLabel(cameraPick) };
  }
  if (prefs.encoder !== 'auto' && !listedEncoders(prefs, pipeline).some((p) => p.encoder === prefs.encoder)) {
    return { key: 'savedUnavailable', encoder: pipeline.pipeline ? encoderLabel(pipeline.pipeline) : null };
  }
  return { key: twoFiles ? 'autoTwoFiles' : webcam ? 'autoCamera' : 'autoScreen' };
}
