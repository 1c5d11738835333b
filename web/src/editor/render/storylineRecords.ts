// The records of a storyline as the render graph reads them, apart from the code that resolves
// them from a document so that the builders the resolver calls can name them too.

import type { LiftedClip } from '../../project/model/clips';
import type { StorylinePiece } from '../../project/model/timeline';
import type { FittedEdge, FittedTransition } from '../../project/model/transitions';
import type { JsonRecord } from '../../project/model/values';
import type { Fade } from './clipFilters';
import type { PictureMotion } from './pictureAnimation';

export interface RenderClip extends StorylinePiece {
  look: JsonRecord;
  /** Picture fades, in the piece's own seconds. */
  fades: Fade[];
  /** Sound fades (the clip's and a transition's), in the piece's own seconds. */
  soundFades: Fade[];
  transitionOut?: FittedTransition;
  /** Entrances and exits from or to black that overlap the piece, in timeline seconds. */
  edgeTransitions?: FittedEdge[];
  /** The clip's entrance, exit and loop over its run of pieces, in timeline seconds. */
  motion?: PictureMotion;
}

export interface RenderGap {
  timelineIn: number;
  timelineOut: number;
}

/** A picture on a track above or below the storyline (a negative track), at its place on the timeline. */
export interface RenderLayer {
  clip: LiftedClip;
  track: number;
  timelineIn: number;
  timelineOut: number;
  /**
   * The sound fades of a storyline piece whose sound plays apart, or of a lifted clip whose picture
   * transitions fade its sound, in its own seconds: they hold what the clip's fade fields cannot say
   * (a transition's crossfade, besides its fades).
   */
  soundFades?: readonly Fade[];
}

export interface RenderStoryline {
  clips: RenderClip[];
  gaps: RenderGap[];
  layers: RenderLayer[];
  /** Effect clips over what lies below their track. */
  effects: RenderLayer[];
  /** Texts drawn over the storyline. */
  texts: RenderLayer[];
  /** Sound that plays apart from the storyline: lifted clips with their sound on. */
  sounds: RenderLayer[];
  totalDuration: number;
}
