// The transitions controller the workspace builds from the current clip lists: the marks with their
// keys, which one is selected, the live length a field or a drag is showing, and every operation on
// a mark as one undoable apply with its notice. Selecting a clip drops the selected transition.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { Ease, Fades } from '../../project/model/clipLook';
import type { ProjectSource } from '../../project/model/sources';
import type { TransitionKind } from '../../project/model/transitions';
import { setLoneFades, setMarkEase, type LoneFadeValues, type MarkEase } from '../clip_ops/fades';
import { loneFadesOf } from '../clip_ops/fadeMarks';
import type { FadeMark } from '../clip_ops/fadeMarks';
import type { TransitionPatch } from '../clip_ops/transitions';
import type { ClipEdit } from './history';
import { timelineDuration } from '../clip_ops/clipFields';
import { storylineStarts } from '../clip_ops/gaps';
import type { ClipLaneRef } from '../clip_ops/timelineModel';
import { useTranslation } from 'react-i18next';
import { revealTextAnimationPart } from './inspectorReveal';
import * as ops from './transitionsController';
import type { ClipLists, EdgeMark, MarkChange, PictureMark, TransitionMark } from './transitionsController';

export interface DurationPreviewValue {
  key: string;
  total: number;
  source: string;
}

export interface DurationPreviewStore {
  get(): DurationPreviewValue | null;
  set(value: DurationPreviewValue | null): void;
  subscribe(listener: () => void): () => void;
}

export function createDurationPreview(): DurationPreviewStore {
  let value: DurationPreviewValue | null = null;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    set(next) {
      const same = next === value || (next && value && next.key === value.key && next.total === value.total && next.source === value.source);
      if (same) return;
      value = next;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export interface TransitionsController extends ops.MarkLists {
  selected: TransitionMark | null;
  durationPreview: DurationPreviewStore;
  select(mark: TransitionMark | null): void;
  textAnimationEdge(mark: TransitionMark): 'in' | 'out' | undefined;
  maxDuration(mark: TransitionMark): number;
  joinKinds(mark: TransitionMark): readonly string[];
  changeKind(mark: TransitionMark, kind: string): void;
  setDuration(mark: TransitionMark, seconds: number): void;
  remove(mark: TransitionMark): void;
  updatePicture(mark: PictureMark, patch: TransitionPatch): void;
  setPictureEase(mark: PictureMark, ease: Ease): void;
  updateEdgePicture(mark: EdgeMark, patch: TransitionPatch): void;
  setEase(mark: FadeMark, ease: MarkEase): void;
  add(mark: FadeMark, seconds?: number): void;
  /** A dip at the storyline join nearest the time; false when none can go there. */
  addAtTime(seconds: number): boolean;
  addPicture(clipId: string, partnerClipId: string, kind: TransitionKind): void;
  addEdgePicture(clipId: string, edge: 'in' | 'out', kind: TransitionKind): void;
  canAddFade(outClipId: string, inClipId: string): boolean;
  canAddPicture(outClipId: string, inClipId: string): boolean;
  canAddEdgePicture(clipId: string): boolean;
  invalidDrop(): void;
  /** A clip's own fades: its kept lone fades, and lone fades still in its own fields. */
  individualFade(clipId: string): Fades;
  /** Sets a clip's own fades, each within the clip's length, as one undoable step. */
  setIndividualFade(clipId: string, patch: LoneFadeValues): void;
}

export interface TransitionsHost {
  storyline: ProjectClip[];
  lifted: LiftedClip[];
  headGapSec: number;
  sources: readonly ProjectSource[];
  applyClips(edit: ClipEdit): void;
  showUndoable(text: string): void;
  showNotice(text: string): void;
  clipSelection: readonly ClipLaneRef[];
  setClipSelection(selection: readonly ClipLaneRef[]): void;
  blocked?: boolean;
}

/** The storyline's cards on the timeline, in order. */
function storylineCards(storyline: readonly ProjectClip[], headGapSec: number): ops.Card[] {
  const { starts } = storylineStarts(storyline, headGapSec);
  return storyline.map((clip, i) => ({ clipId: clip.id, start: starts[i], end: starts[i] + timelineDuration(clip) }));
}

export const INVALID_DROP = 'Drag between two touching clips';

export function useTransitionsController(host: TransitionsHost): TransitionsController {
  const live = useRef(host);
  live.current = host;
  const { t } = useTranslation('editor');
  const tRef = useRef(t);
  tRef.current = t;
  const { storyline, lifted, sources, clipSelection } = host;
  const [durationPreview] = useState(createDurationPreview);
  const [selectedKey, setSelectedKey] = useState<string | null>(null);

  const lists = useMemo<ClipLists>(() => ({ storyline, lifted }), [storyline, lifted]);
  const marks = useMemo(() => ops.markLists(lists, sources), [lists, sources]);
  const listsRef = useRef(lists);
  listsRef.current = lists;

  useEffect(() => durationPreview.set(null), [lists, durationPreview]);
  useEffect(() => {
    if (clipSelection.length > 0) setSelectedKey(null);
  }, [clipSelection]);

  const selected = useMemo(() => ops.allMarks(marks).find((m) => m.key === selectedKey) ?? null, [marks, selectedKey]);

  const apply = useCallback((next: ClipLists | undefined) => {
    if (!next || live.current.blocked) return false;
    const now = listsRef.current;
    if (next.storyline !== now.storyline) live.current.applyClips({ clips: [...next.storyline] });
    else live.current.applyClips({ clips: [...now.storyline], lifted: [...next.lifted] });
    return true;
  }, []);

  const applyChange = useCallback(
    (change: MarkChange | undefined) => {
      if (!change || !apply(change.lists)) return;
      live.current.showUndoable(ops.markNoticeText(change.notice, tRef.current));
      if (change.select !== undefined) setSelectedKey(change.select);
    },
    [apply],
  );

  const select = useCallback((mark: TransitionMark | null) => {
    // A text's entrance and exit are edited in its Animation tab, so they select the text instead.
    const edge = mark ? ops.textAnimationEdge(listsRef.current, mark) : undefined;
    if (mark && edge) {
      setSelectedKey(null);
      live.current.setClipSelection([{ clipId: ops.markClipId(mark), lane: null }]);
      revealTextAnimationPart(edge);
      return;
    }
    if (mark) live.current.setClipSelection([]);
    setSelectedKey(mark?.key ?? null);
  }, []);

  const onClips = (clipId: string, run: (clips: readonly ProjectClip[]) => readonly ProjectClip[]) => {
    const now = listsRef.current;
    if (now.storyline.some((c) => c.id === clipId)) {
      const next = run(now.storyline);
      return next === now.storyline ? undefined : { storyline: next, lifted: now.lifted };
    }
    if (!now.lifted.some((c) => c.id === clipId)) return undefined;
    const next = run(now.lifted);
    return next === now.lifted ? undefined : { storyline: now.storyline, lifted: next as LiftedClip[] };
  };

  return useMemo<TransitionsController>(
    () => ({
      ...marks,
      selected,
      durationPreview,
      select,
      textAnimationEdge: (mark) => ops.textAnimationEdge(listsRef.current, mark),
      maxDuration: (mark) => ops.maxDuration(listsRef.current, mark),
      joinKinds: (mark) => ops.joinKinds(listsRef.current, mark, live.current.sources),
      changeKind: (mark, kind) => applyChange(ops.changeKind(listsRef.current, mark, kind)),
      setDuration: (mark, seconds) => void apply(ops.setDuration(listsRef.current, mark, seconds)),
      remove: (mark) => applyChange(ops.remove(listsRef.current, mark)),
      updatePicture: (mark, patch) => void apply(ops.updatePicture(listsRef.current, mark, patch)),
      setPictureEase: (mark, ease) => void apply(ops.updatePicture(listsRef.current, mark, { ease })),
      updateEdgePicture: (mark, patch) => void apply(ops.updateEdgePicture(listsRef.current, mark, patch)),
      setEase: (mark, ease) => void apply(onClips(ops.markClipId(mark), (clips) => setMarkEase(clips, mark, ease))),
      add: (mark, seconds) => applyChange(ops.add(listsRef.current, mark, seconds)),
      addAtTime: (seconds) => {
        const now = listsRef.current;
        const change = ops.addAtTime(now, storylineCards(now.storyline, live.current.headGapSec), seconds, live.current.sources);
        applyChange(change);
        return change !== undefined;
      },
      addPicture: (clipId, partnerClipId, kind) => applyChange(ops.addPicture(listsRef.current, clipId, partnerClipId, kind)),
      addEdgePicture: (clipId, edge, kind) => applyChange(ops.addEdgePicture(listsRef.current, clipId, edge, kind)),
      canAddFade: (outClipId, inClipId) => ops.canAddFade(listsRef.current, outClipId, inClipId, live.current.sources),
      canAddPicture: (outClipId, inClipId) => ops.canAddPicture(listsRef.current, outClipId, inClipId, live.current.sources),
      canAddEdgePicture: (clipId) => ops.canAddEdgePicture(listsRef.current, clipId, live.current.sources),
      invalidDrop: () => live.current.showNotice(INVALID_DROP),
      individualFade: (clipId) => {
        const now = listsRef.current;
        return loneFadesOf(now.storyline.some((c) => c.id === clipId) ? now.storyline : now.lifted, clipId);
      },
      setIndividualFade: (clipId, patch) => void apply(onClips(clipId, (clips) => setLoneFades(clips, clipId, patch))),
    }),
    [marks, selected, durationPreview, select, apply, applyChange],
  );
}
