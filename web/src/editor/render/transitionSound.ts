// The sound fades that picture transitions set to fade the sound with the picture, for the storyline
// pieces and the lifted clips alike: the export mixes them and the preview plays them.

import { transitionSoundFades, type FittedEdge } from '../../project/model/transitions';
import type { Fade } from './clipFilters';
import { layerFades, layerSoundFades, liftedEdges, trackTransitions } from './layerGraph';
import type { RenderLayer } from './storylineRecords';

const EDGE = 1e-6;

/**
 * The sound fades of the edge transitions that fade the sound, in the seconds of a piece from
 * `timelineIn` to `timelineOut`; as a clip's own fades, only on the piece that holds its edge.
 */
export function edgeSoundFades(edges: readonly FittedEdge[], timelineIn: number, timelineOut: number): Fade[] {
  return edges.flatMap((edge): Fade[] => {
    if (!(edge.soundFadeSec > 0)) return [];
    if (edge.side === 'in') return timelineIn <= edge.start + EDGE ? [{ type: 'in', st: edge.start - timelineIn, d: edge.soundFadeSec, soundEase: 'linear' }] : [];
    return timelineOut >= edge.end - EDGE ? [{ type: 'out', st: edge.end - edge.soundFadeSec - timelineIn, d: edge.soundFadeSec, soundEase: 'linear' }] : [];
  });
}

/**
 * A lifted clip's sound fades in its own seconds (`layerSoundFades`) with those of the transitions
 * its picture takes part in on its track, `pictures`: a partner transition's half on its side of
 * the cut and its own edge transitions, when they fade the sound with the picture. Undefined for a
 * clip that no such transition fades.
 */
export function liftedSoundFades(pictures: readonly RenderLayer[]): (layer: RenderLayer) => Fade[] | undefined {
  const extra = new Map<string, Fade[]>();
  const add = (clipId: string, fades: readonly Fade[]) => {
    if (fades.length > 0) extra.set(clipId, [...(extra.get(clipId) ?? []), ...fades]);
  };
  const placeOf = new Map(pictures.map((layer) => [layer.clip.id, layer]));
  for (const fitted of trackTransitions(pictures).values()) {
    for (const transition of fitted) {
      const { fromFadeOutSec, toFadeInSec } = transitionSoundFades(transition);
      const from = placeOf.get(transition.fromClipId);
      if (from && fromFadeOutSec > 0) add(from.clip.id, [{ type: 'out', st: from.timelineOut - from.timelineIn - fromFadeOutSec, d: fromFadeOutSec, soundEase: 'linear' }]);
      if (toFadeInSec > 0) add(transition.toClipId, [{ type: 'in', st: 0, d: toFadeInSec, soundEase: 'linear' }]);
    }
  }
  for (const layer of pictures) {
    const edges = liftedEdges(layer, layerFades(layer.clip, layer.timelineOut - layer.timelineIn));
    add(layer.clip.id, edgeSoundFades(edges, layer.timelineIn, layer.timelineOut));
  }
  return (layer) => {
    const fades = extra.get(layer.clip.id);
    return fades && [...layerSoundFades(layer.clip, layer.timelineOut - layer.timelineIn), ...fades];
  };
}
