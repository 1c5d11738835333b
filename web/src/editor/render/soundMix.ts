// Sound that plays apart from the storyline (the sound of clips on the upper tracks and sound-only
// clips) mixed onto the storyline's sound in a pass of its own: each file is read once over the
// span its clips use, each clip cut from it, given its look and fades, delayed to its timeline
// place, and all summed at their own levels onto the rendered programme, whose picture is copied.
// A clip plays its enhanced speech in place of its source's sound while that is on: a stereo file
// timed as the source, so the clip's in and out points cut it as they cut the source.
// Styled groups' volume and fades shape the programme's storyline sound and their members' here.

import { keepsPitch, playbackRate } from '../clip_ops/clipFields';
import { playingSoundPath } from '../../project/model/clipLook';
import { groupGainExpression, groupGainOf, type GroupExtent } from '../../project/model/groupLook';
import type { ProjectSource } from '../../project/model/sources';
import { SOUND_ON_FILE_TIMELINE } from '../../media/pcm';
import { clipAudioChain, edgeFades, soundSpeedFilter, spreadMono, type ClipSound } from './clipFilters';
import { LAYOUT_AS_HEARD } from './heardStereo';
import { seconds } from './filterNumbers';
import { audioArguments, containerArguments, type EncoderOptions } from './encoderArgs';
import { layerSoundFades } from './layerGraph';
import type { RenderLayer } from './resolveStoryline';
import { progressArgs, type RenderCommand } from './storylineGraph';

export const soundSourceMissing = (sourceId: string) =>
  `Separated audio refers to a file that is not in the project (${sourceId}).`;
export const NOTHING_TO_MIX = 'Nothing to mix: no separated audio.';

const MIX_RATE = 48000;
const STEREO = 'aformat=sample_fmts=fltp:channel_layouts=stereo';
const MIX_FORMAT = { sampleRate: MIX_RATE, channelLayout: 'stereo' } as const;

export interface SoundMixOptions {
  kind: 'video' | 'audio';
  /** The styled groups whose volume and fades shape the storyline's sound and their members'. */
  groups?: readonly GroupExtent[];
  encoderOptions: EncoderOptions;
  audioFade: number;
  faststart: boolean;
  outputPath: string;
}

/** Whether an export needs the mixing pass: sound apart from the storyline, or a group that changes the storyline's level. */
export const needsSoundMix = (sounds: readonly RenderLayer[], groups: readonly GroupExtent[]) =>
  sounds.length > 0 || groupGainExpression(groups) !== undefined;

/** The file a separated sound is read from, with its sound stream within the file and its channels. */
interface SoundFile {
  path: string;
  stream: string;
  channels: number | undefined;
}

function soundFile(clip: RenderLayer['clip'], source: ProjectSource): SoundFile {
  const enhanced = playingSoundPath(clip);
  if (enhanced) return { path: enhanced, stream: 'a:0', channels: 2 };
  return { path: source.sourcePath, stream: source.info.audioStreamIndex !== undefined ? String(source.info.audioStreamIndex) : 'a:0', channels: source.info.audioChannels };
}

/** The mixing pass over the rendered programme `mainPath`. */
export function soundMixCommand(mainPath: string, sounds: readonly RenderLayer[], sources: readonly ProjectSource[], options: SoundMixOptions): RenderCommand {
  const storylineGain = groupGainExpression(options.groups ?? []);
  if (!needsSoundMix(sounds, options.groups ?? [])) throw new Error(NOTHING_TO_MIX);
  const gainOf = (groupId: unknown) => {
    const group = options.groups?.find((g) => g.groupId === groupId);
    const gain = group && groupGainOf(group);
    return gain ? `volume=eval=frame:volume='${gain}'` : '';
  };
  const byId = new Map(sources.map((source) => [source.id, source]));
  // Clips of one source that play different files are read from each file apart, and so are the
  // sound streams of one file: each of a camera's two microphones is read from its own stream.
  const byFile = new Map<string, { file: SoundFile; clips: RenderLayer[] }>();
  for (const sound of sounds) {
    const source = byId.get(sound.clip.sourceId);
    if (!source) throw new Error(soundSourceMissing(sound.clip.sourceId));
    const file = soundFile(sound.clip, source);
    const key = `${file.stream}:${file.path}`;
    const read = byFile.get(key) ?? { file, clips: [] };
    read.clips.push(sound);
    byFile.set(key, read);
  }
  const inputs: string[] = ['-i', mainPath];
  const chains = [`[0:a]aresample=${MIX_RATE},${LAYOUT_AS_HEARD},${STEREO}${storylineGain ? `,volume=eval=frame:volume='${storylineGain}'` : ''}[mix0]`];
  const labels = ['[mix0]'];
  let input = 0;
  let clipIndex = 0;
  for (const { file, clips } of byFile.values()) {
    input += 1;
    const from = Math.min(...clips.map((sound) => sound.clip.in));
    const to = Math.max(...clips.map((sound) => sound.clip.out));
    inputs.push('-ss', seconds(from), '-t', seconds(to - from), '-i', file.path);
    const taps = clips.map((_, k) => `[dsrc${input}_${k}]`);
    const stream = `${input}:${file.stream}`;
    chains.push(`[${stream}]${SOUND_ON_FILE_TIMELINE}${clips.length === 1 ? '' : `,asplit=${clips.length}`}${taps.join('')}`);
    clips.forEach((sound, k) => {
      const clip = sound.clip;
      const rate = playbackRate(clip);
      const length = sound.timelineOut - sound.timelineIn;
      const look: ClipSound = { sourceAudioChannels: file.channels };
      if (typeof clip.volume === 'number') look.volume = clip.volume;
      if (clip.keyframes) look.keyframes = clip.keyframes as ClipSound['keyframes'];
      if (clip.audioSettings) look.audioSettings = clip.audioSettings as Record<string, unknown>;
      const steps = [
        `atrim=start=${seconds(clip.in - from)}:end=${seconds(clip.out - from)}`,
        'asetpts=PTS-STARTPTS',
        soundSpeedFilter(rate, keepsPitch(clip), MIX_RATE),
        `aresample=${MIX_RATE}`,
        spreadMono(MIX_FORMAT, file.channels),
        STEREO,
        clipAudioChain(look, clip.in, rate, sound.soundFades ?? layerSoundFades(clip, length)),
        edgeFades(length, options.audioFade),
        `adelay=delays=${Math.round(sound.timelineIn * MIX_RATE)}S:all=1`,
        gainOf(clip.linkGroupId),
      ].filter(Boolean);
      clipIndex += 1;
      chains.push(`${taps[k]}${steps.join(',')}[mix${clipIndex}]`);
      labels.push(`[mix${clipIndex}]`);
    });
  }
  chains.push(`${labels.join('')}amix=inputs=${labels.length}:duration=first:dropout_transition=0:normalize=0[outa]`);
  const picture = options.kind === 'audio' ? ['-vn'] : ['-map', '0:v', '-c:v', 'copy'];
  const args = [
    '-hide_banner', '-y', ...inputs, '-filter_complex', chains.join(';'), ...picture, '-map', '[outa]',
    ...audioArguments(options.encoderOptions), ...containerArguments(options.encoderOptions.container, options.faststart), ...progressArgs,
    options.outputPath,
  ];
  return { args, files: [] };
}
