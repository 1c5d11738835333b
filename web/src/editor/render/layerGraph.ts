// Pictures on upper tracks drawn over the storyline picture: each is read once for its span, fitted
// onto a transparent frame, given its look, placed at its timeline time with its opacity and fades
// as alpha, and overlaid inside its window, lower tracks first.

import type { ColorCorrection, Crop, Transform } from '../../project/model/clipLook';
import { playbackRate } from '../clipFields';
import type { KeyframeTracks } from '../../project/model/keyframes';
import type { ProjectSource } from '../../project/model/sources';
import { clipVideoChain, fadeFilters, fitToFrameFilter, seconds, type ClipLookInput, type Fade, type Frame } from './clipFilters';
import { opacityFilter } from './expressions';
import type { RenderLayer } from './resolveStoryline';

export const layerSourceMissing = (sourceId: string) =>
  `A clip on a video track refers to a file that is not in the project (${sourceId}).`;

export interface LayerPicture {
  inputArgs: string[];
  /** The chain from input `input` to `out`. */
  chain: (input: number, out: string) => string;
  timelineIn: number;
  timelineOut: number;
}

function layerFades(clip: Record<string, unknown>, length: number): Fade[] {
  const fades: Fade[] = [];
  const fadeIn = typeof clip.fadeInSec === 'number' ? Math.min(clip.fadeInSec, length) : 0;
  const fadeOut = typeof clip.fadeOutSec === 'number' ? Math.min(clip.fadeOutSec, length) : 0;
  if (fadeIn > 0) fades.push({ type: 'in', st: 0, d: fadeIn, ...(clip.fadeInEase ? { ease: clip.fadeInEase as Fade['ease'] } : {}) });
  if (fadeOut > 0) fades.push({ type: 'out', st: length - fadeOut, d: fadeOut, ...(clip.fadeOutEase ? { ease: clip.fadeOutEase as Fade['ease'] } : {}) });
  return fades;
}

/** The pictures of the upper tracks, ready to be read and drawn by the storyline graph. */
export function layerCompositing(layers: readonly RenderLayer[], sources: readonly ProjectSource[], target: Frame): LayerPicture[] {
  const byId = new Map(sources.map((source) => [source.id, source]));
  return layers.map((layer, j) => {
    const clip = layer.clip;
    const source = byId.get(clip.sourceId);
    if (!source) throw new Error(layerSourceMissing(clip.sourceId));
    const info = source.info;
    const length = layer.timelineOut - layer.timelineIn;
    const image = info.isImage === true;
    const held = image || typeof clip.freezeSec === 'number';
    const rate = held ? 1 : playbackRate(clip);
    const inputArgs = image
      ? ['-i', source.sourcePath]
      : ['-ss', seconds(clip.in), '-t', seconds(held ? 1 : clip.out - clip.in), '-i', source.sourcePath];
    const look: ClipLookInput = { sourceWidth: info.width, sourceHeight: info.height };
    if (clip.transform) look.transform = clip.transform as Transform;
    if (clip.keyframes) look.keyframes = clip.keyframes as KeyframeTracks;
    if (clip.fit === 'fill' || clip.fit === 'fit') look.fit = clip.fit;
    if (clip.color) look.color = clip.color as ColorCorrection;
    if (clip.crop) look.crop = clip.crop as Crop;
    if (clip.flipH === true) look.flipH = true;
    if (clip.flipV === true) look.flipV = true;
    if (typeof clip.opacity === 'number') look.opacity = clip.opacity;
    const fades = layerFades(clip, length).map((fade) => ({ ...fade, st: fade.st + layer.timelineIn }));
    const head = [
      ...(held ? ['trim=end_frame=1', 'setpts=0'] : []),
      'format=yuva420p',
      fitToFrameFilter(target, !held, { transparent: true, sampleAspectRatio: info.sampleAspectRatio }),
      ...(held ? [`tpad=stop_mode=clone:stop_duration=${seconds(length)}`, 'fps=30', `trim=duration=${seconds(length)}`, fitToFrameFilter({ fps: target.fps })] : []),
    ].filter(Boolean);
    const timing = held || Math.abs(rate - 1) <= 1e-9
      ? `setpts=PTS-STARTPTS+${seconds(layer.timelineIn)}/TB`
      : `setpts=(PTS-STARTPTS)/${rate}+${seconds(layer.timelineIn)}/TB`;
    const tail = ['format=yuva420p', timing, opacityFilter(look, seconds(clip.in - layer.timelineIn * rate), true, rate), fadeFilters(fades, 'video', true)]
      .filter(Boolean)
      .join(',');
    return {
      inputArgs,
      chain: (input, out) =>
        clipVideoChain({
          target,
          out,
          key: `l${j}`,
          head: `[${input}:${info.videoStreamIndex ?? 'V:0'}]${head.join(',')},`,
          look,
          transparent: true,
          tail,
          sourceStart: clip.in,
          rate,
        }),
      timelineIn: layer.timelineIn,
      timelineOut: layer.timelineOut,
    };
  });
}
