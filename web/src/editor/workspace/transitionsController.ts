// The editor's one view of its transitions: every fade, dip, picture transition and edge transition
// of the storyline and the upper tracks as a mark with a stable key, and each operation on a mark as
// the new clip lists plus the notice that names it. The clip-list rules are the clip operations';
// this module picks the list that holds the clip and names the result.

import { isTextClip, type LiftedClip, type ProjectClip } from '../../project/model/clips';
import { setTextAnimation, setTextOutMatchesIn } from '../../project/model/textAnimationModel';
import { defaultDirection, type TransitionKind } from '../../project/model/transitions';
import {
  addEdgeTransition,
  addPictureTransition,
  canAddEdgeTransition,
  canPictureTransition,
  edgeRoom,
  listEdgeTransitions,
  listPictureTransitions,
  pictureTransitionRoom,
  removeEdgeTransition,
  removePictureTransition,
  updateEdgeTransition,
  updatePictureTransition,
  type ListedEdgeTransition,
  type ListedTransition,
  type TransitionPatch,
} from '../clip_ops/transitions';
import { canDip, changeJoinKind, fadeMarkRoom, setFadeMarkDuration, setLoneFades, type JoinKind } from '../clip_ops/fades';
import { dipMark, effectFadeMarks, fadeMarks, loneMark, setClipFades, type FadeMark } from '../clip_ops/fadeMarks';
import type { SourceFacts } from '../clip_ops/layers';

export type PictureMark = ListedTransition;
export type EdgeMark = ListedEdgeTransition;
export type TransitionMark = FadeMark | PictureMark | EdgeMark;
export type EdgeKind = 'fade' | TransitionKind;

export const JOIN_KINDS: readonly JoinKind[] = ['dip', 'dissolve', 'push', 'wipe', 'zoom', 'whip', 'blur', 'lightLeak'];
export const EDGE_KINDS: readonly EdgeKind[] = ['fade', 'dissolve', 'push', 'wipe', 'zoom', 'whip', 'blur', 'lightLeak'];
export const NEW_FADE_SECONDS = 2;
const SHORTEST = 0.001;
const JOIN_TOLERANCE = 0.001;

export interface ClipLists {
  storyline: readonly ProjectClip[];
  lifted: readonly LiftedClip[];
}

/** What a change says it did, named by the kind of transition it added, removed or changed to. */
export interface MarkNotice {
  action: 'added' | 'removed' | 'changed';
  kind: string;
}

/** A notice's sentence in the interface language. */
export const markNoticeText = (notice: MarkNotice, t: (key: string, values?: Record<string, unknown>) => string): string =>
  t(`workspaceFeedback.transition.${notice.action}`, { name: t(`workspaceFeedback.transition.names.${notice.kind}`) });

/** A changed list (only one of the two ever changes), its notice, and the mark to select after. */
export interface MarkChange {
  lists: ClipLists;
  notice: MarkNotice;
  select?: string | null;
}

export const isEdgeMark = (mark: TransitionMark): mark is EdgeMark => 'edge' in mark;
export const isPictureMark = (mark: TransitionMark): mark is PictureMark => 'partnerClipId' in mark && !('edge' in mark);
export const isFadeMark = (mark: TransitionMark): mark is FadeMark => mark.kind === 'in' || mark.kind === 'out' || mark.kind === 'dip';

export function transitionName(kind: string): string {
  switch (kind) {
    case 'fade':
    case 'dip':
      return 'Fade';
    case 'in':
      return 'Fade in';
    case 'out':
      return 'Fade out';
    case 'whip':
      return 'Whip pan';
    case 'lightLeak':
      return 'Light leak';
    case 'dissolve':
      return 'Cross dissolve';
    case 'zoom':
      return 'Zoom transition';
    default:
      return kind.charAt(0).toUpperCase() + kind.slice(1);
  }
}

/** The clip a mark belongs to: a dip's outgoing clip, else the mark's clip. */
export const markClipId = (mark: TransitionMark) => (mark.kind === 'dip' ? (mark as { outClipId: string }).outClipId : (mark as { clipId: string }).clipId);

/** "in" or "out" when the mark is the entrance or exit of a text on a track, which its animation plays. */
export function textAnimationEdge(lists: ClipLists, mark: TransitionMark): 'in' | 'out' | undefined {
  if (mark.kind !== 'in' && mark.kind !== 'out') return undefined;
  const clip = lists.lifted.find((c) => c.id === mark.clipId);
  return clip && isTextClip(clip) ? mark.kind : undefined;
}

type Which = 'storyline' | 'lifted';

function whichList(lists: ClipLists, clipId: string): Which | undefined {
  if (lists.storyline.some((c) => c.id === clipId)) return 'storyline';
  if (lists.lifted.some((c) => c.id === clipId)) return 'lifted';
  return undefined;
}

/** Runs a list operation on the list that holds the mark's clip; undefined when nothing changed. */
function onList(lists: ClipLists, clipId: string, run: (clips: readonly ProjectClip[]) => readonly ProjectClip[]): ClipLists | undefined {
  const which = whichList(lists, clipId);
  if (!which) return undefined;
  const before = lists[which];
  const after = run(before);
  if (after === before) return undefined;
  return which === 'storyline' ? { storyline: after, lifted: lists.lifted } : { storyline: lists.storyline, lifted: after as LiftedClip[] };
}

const clipsOf = (lists: ClipLists, clipId: string) => {
  const which = whichList(lists, clipId);
  return which ? lists[which] : undefined;
};

export interface MarkLists {
  storyline: FadeMark[];
  lifted: FadeMark[];
  pictureStoryline: PictureMark[];
  pictureLifted: PictureMark[];
  edgePictureStoryline: EdgeMark[];
  edgePictureLifted: EdgeMark[];
}

/** The fades of the clips' own fields, then the lone fades kept apart in their "fadeEffects". */
function allFadeMarks(clips: readonly ProjectClip[], follow: true | 'tracks'): FadeMark[] {
  const own = fadeMarks(clips, follow);
  return [...own, ...effectFadeMarks(clips, own)];
}

export function markLists(lists: ClipLists, sources: readonly SourceFacts[]): MarkLists {
  return {
    storyline: allFadeMarks(lists.storyline, true),
    lifted: allFadeMarks(lists.lifted, 'tracks'),
    pictureStoryline: listPictureTransitions(lists.storyline, sources),
    pictureLifted: listPictureTransitions(lists.lifted, sources),
    edgePictureStoryline: listEdgeTransitions(lists.storyline, sources),
    edgePictureLifted: listEdgeTransitions(lists.lifted, sources),
  };
}

export const allMarks = (marks: MarkLists): TransitionMark[] => [
  ...marks.storyline,
  ...marks.lifted,
  ...marks.pictureStoryline,
  ...marks.pictureLifted,
  ...marks.edgePictureStoryline,
  ...marks.edgePictureLifted,
];

/** The longest the mark may be where it stands. */
export function maxDuration(lists: ClipLists, mark: TransitionMark): number {
  const clips = clipsOf(lists, markClipId(mark));
  if (!clips) return 0;
  if (isEdgeMark(mark)) return edgeRoom(clips, mark.clipId, mark.edge);
  if (isPictureMark(mark)) return pictureTransitionRoom(clips, mark.clipId, mark.partnerClipId);
  return fadeMarkRoom(clips, mark as FadeMark);
}

/** The kinds the mark may become. */
export function joinKinds(lists: ClipLists, mark: TransitionMark, sources: readonly SourceFacts[]): readonly string[] {
  if (isEdgeMark(mark)) return EDGE_KINDS;
  if (mark.kind === 'in' || mark.kind === 'out') return [];
  const outId = markClipId(mark);
  const inId = isPictureMark(mark) ? mark.partnerClipId : (mark as { inClipId: string }).inClipId;
  const clips = clipsOf(lists, outId) ?? [];
  const picture = isPictureMark(mark) || canPictureTransition(clips, outId, inId, sources);
  const dip = canDip(clips, outId, inId, sources);
  return JOIN_KINDS.filter((kind) => kind === mark.kind || (kind === 'dip' ? dip : picture));
}

export function setDuration(lists: ClipLists, mark: TransitionMark, seconds: number): ClipLists | undefined {
  if (!Number.isFinite(seconds)) return undefined;
  if (isEdgeMark(mark)) return onList(lists, mark.clipId, (c) => updateEdgeTransition(c, mark.clipId, mark.edge, { duration: seconds }));
  if (isPictureMark(mark)) return onList(lists, mark.clipId, (c) => updatePictureTransition(c, mark.clipId, { duration: seconds }));
  const fade = mark as FadeMark;
  if (fade.kind !== 'dip' && fade.kept === 'effects') {
    if (!(seconds > 0)) return undefined;
    return onList(lists, fade.clipId, (c) => setLoneFades(c, fade.clipId, fade.kind === 'in' ? { fadeIn: seconds } : { fadeOut: seconds }));
  }
  return onList(lists, markClipId(mark), (c) => setFadeMarkDuration(c, fade, seconds));
}

export function updatePicture(lists: ClipLists, mark: PictureMark, patch: TransitionPatch): ClipLists | undefined {
  return onList(lists, mark.clipId, (c) => updatePictureTransition(c, mark.clipId, patch));
}

export function updateEdgePicture(lists: ClipLists, mark: EdgeMark, patch: TransitionPatch): ClipLists | undefined {
  return onList(lists, mark.clipId, (c) => updateEdgeTransition(c, mark.clipId, mark.edge, patch));
}

/** Clears a fade mark: a lone fade's edge (where the clip keeps it), or both halves of a dip. */
const clearFade = (clips: readonly ProjectClip[], mark: FadeMark) =>
  mark.kind === 'dip'
    ? setClipFades(clips, [
        { clipId: mark.outClipId, fadeOut: 0 },
        { clipId: mark.inClipId, fadeIn: 0 },
      ])
    : mark.kept === 'effects'
      ? setLoneFades(clips, mark.clipId, mark.kind === 'in' ? { fadeIn: 0 } : { fadeOut: 0 })
      : setClipFades(clips, [mark.kind === 'in' ? { clipId: mark.clipId, fadeIn: 0 } : { clipId: mark.clipId, fadeOut: 0 }]);

/** Takes a text's entrance or exit off its animation; an exit stops mirroring too, or the entrance would bring it back. */
const removeTextPart = (clips: readonly ProjectClip[], clipId: string, part: 'in' | 'out') => {
  const lifted = clips as readonly LiftedClip[];
  return setTextAnimation(part === 'out' ? setTextOutMatchesIn(lifted, clipId, false) : lifted, clipId, part, 0);
};

export function remove(lists: ClipLists, mark: TransitionMark): MarkChange | undefined {
  const textPart = textAnimationEdge(lists, mark);
  if (textPart) {
    const clipId = markClipId(mark);
    const next = onList(lists, clipId, (c) => removeTextPart(c, clipId, textPart));
    return next && { lists: next, notice: { action: 'removed', kind: textPart === 'in' ? 'textIn' : 'textOut' }, select: null };
  }
  const notice: MarkNotice = { action: 'removed', kind: mark.kind };
  let next: ClipLists | undefined;
  if (isEdgeMark(mark)) next = onList(lists, mark.clipId, (c) => removeEdgeTransition(c, mark.clipId, mark.edge));
  else if (isPictureMark(mark)) next = onList(lists, mark.clipId, (c) => removePictureTransition(c, mark.clipId));
  else next = onList(lists, markClipId(mark), (c) => clearFade(c, mark as FadeMark));
  return next && { lists: next, notice, select: null };
}

export function changeKind(lists: ClipLists, mark: TransitionMark, kind: string): MarkChange | undefined {
  if (kind === mark.kind) return undefined;
  if (isEdgeMark(mark)) {
    if (kind === 'fade') {
      const fade = loneMark(mark.edge, mark.clipId, mark.duration);
      const next = onList(lists, mark.clipId, (c) => setFadeMarkDuration(removeEdgeTransition(c, mark.clipId, mark.edge), fade, mark.duration));
      return next && { lists: next, notice: { action: 'changed', kind: 'fade' }, select: fade.key };
    }
    const picture = kind as TransitionKind;
    const direction = mark.direction !== undefined && mark.direction !== defaultDirection(picture) ? mark.direction : undefined;
    const next = onList(lists, mark.clipId, (c) => {
      const added = addEdgeTransition(removeEdgeTransition(c, mark.clipId, mark.edge), mark.clipId, mark.edge, picture, direction);
      return updateEdgeTransition(added, mark.clipId, mark.edge, { duration: mark.duration, audioCrossfade: mark.audioCrossfade === true });
    });
    return next && { lists: next, notice: { action: 'changed', kind }, select: mark.key };
  }
  if (mark.kind === 'in' || mark.kind === 'out') {
    if (kind === 'fade') return undefined;
    const edge = mark.kind;
    const clipId = mark.clipId;
    const next = onList(lists, clipId, (c) => {
      const cleared = clearFade(c, mark);
      const room = edgeRoom(cleared, clipId, edge);
      if (room < SHORTEST) return c;
      const added = addEdgeTransition(cleared, clipId, edge, kind as TransitionKind);
      return updateEdgeTransition(added, clipId, edge, { duration: Math.min(mark.duration, room) });
    });
    return next && { lists: next, notice: { action: 'changed', kind }, select: `picture:${edge}:${clipId}` };
  }
  if (kind === 'fade') return undefined;
  const outId = markClipId(mark);
  const inId = isPictureMark(mark) ? mark.partnerClipId : (mark as { inClipId: string }).inClipId;
  const from = mark.kind as JoinKind;
  const next = onList(lists, outId, (c) => changeJoinKind(c, outId, inId, from, kind as JoinKind, mark.duration));
  const select = kind === 'dip' ? dipMark(outId, inId, 0).key : `picture:${outId}:${inId}`;
  return next && { lists: next, notice: { action: 'changed', kind }, select };
}

/** Adds a fade mark (2 s unless told). */
export function add(lists: ClipLists, mark: FadeMark, seconds = NEW_FADE_SECONDS): MarkChange | undefined {
  const next = onList(lists, markClipId(mark), (c) => setFadeMarkDuration(c, mark, seconds));
  return next && { lists: next, notice: { action: 'added', kind: mark.kind }, select: mark.key };
}

export function addPicture(lists: ClipLists, clipId: string, partnerClipId: string, kind: TransitionKind): MarkChange | undefined {
  const next = onList(lists, clipId, (c) => addPictureTransition(c, clipId, partnerClipId, kind));
  return next && { lists: next, notice: { action: 'added', kind }, select: `picture:${clipId}:${partnerClipId}` };
}

export function addEdgePicture(lists: ClipLists, clipId: string, edge: 'in' | 'out', kind: TransitionKind): MarkChange | undefined {
  const next = onList(lists, clipId, (c) => addEdgeTransition(c, clipId, edge, kind));
  return next && { lists: next, notice: { action: 'added', kind }, select: `picture:${edge}:${clipId}` };
}

export const canAddFade = (lists: ClipLists, outClipId: string, inClipId: string, sources: readonly SourceFacts[]) => {
  const clips = clipsOf(lists, outClipId);
  return clips !== undefined && canDip(clips, outClipId, inClipId, sources);
};

export const canAddPicture = (lists: ClipLists, outClipId: string, inClipId: string, sources: readonly SourceFacts[]) => {
  const clips = clipsOf(lists, outClipId);
  return clips !== undefined && canPictureTransition(clips, outClipId, inClipId, sources);
};

export const canAddEdgePicture = (lists: ClipLists, clipId: string, sources: readonly SourceFacts[]) => {
  const clips = clipsOf(lists, clipId);
  return clips !== undefined && canAddEdgeTransition(clips, clipId, sources);
};

export interface Card {
  clipId: string;
  start: number;
  end: number;
}

/** A dip of the default length at the join of touching storyline cards nearest the time. */
export function addAtTime(lists: ClipLists, cards: readonly Card[], seconds: number, sources: readonly SourceFacts[]): MarkChange | undefined {
  let best: { a: Card; b: Card; distance: number } | undefined;
  for (let i = 0; i + 1 < cards.length; i++) {
    const a = cards[i];
    const b = cards[i + 1];
    if (Math.abs(b.start - a.end) > JOIN_TOLERANCE) continue;
    const distance = Math.abs(a.end - seconds);
    if (!best || distance < best.distance) best = { a, b, distance };
  }
  if (!best || !canDip(lists.storyline, best.a.clipId, best.b.clipId, sources)) return undefined;
  return add(lists, dipMark(best.a.clipId, best.b.clipId, NEW_FADE_SECONDS));
}
