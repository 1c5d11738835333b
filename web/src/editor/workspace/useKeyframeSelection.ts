// The keyframes selected on the timeline, shared by the timeline (which selects, moves and removes
// them) and the inspector (whose previous and next buttons carry the selection to the key they jump
// to). Moving and removing are one undoable step each; the selection forgets clips that are gone.

import { useCallback, useMemo, useRef, useState } from 'react';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import { playbackRate } from '../clip_ops/clipFields';
import type { Ease } from '../../project/model/clipLook';
import { editGroupLookAsClip, groupCarrier } from '../clip_ops/groupLookEdits';
import { groupLookOf } from '../clip_ops/groupSpeed';
import type { ClipEdit } from './history';
import { easeMarkedKeys, isSameMark, marksEase, moveMarkedKeys, removeMarkedKeys, type KeyframeMark } from './keyframeMarks';

interface Lists {
  clips: ProjectClip[];
  liftedClips: LiftedClip[];
}

export interface KeyframeSelectionHost {
  tip: { current: Lists };
  applyClips(edit: ClipEdit): void;
  showUndoable(text: string): void;
  /** "Removed keyframe" or "Removed <n> keyframes", in the page's language. */
  removedText(count: number): string;
}

export interface KeyframeSelection {
  selectedKeyframes: readonly KeyframeMark[];
  handleSelectKeyframes(marks: readonly KeyframeMark[]): void;
  /** Moves the marked keys by a timeline distance (each clip's own rate) and keeps them selected. */
  handleMoveKeyframes(marks: readonly KeyframeMark[], laneDelta: number): void;
  handleRemoveKeyframes(marks: readonly KeyframeMark[]): void;
  /** The ease the marked keys share and the recommended one; null when they differ. */
  keyframeMarksEaseOf(marks: readonly KeyframeMark[]): { ease: Ease; recommended: Ease } | null;
  handleSetKeyframeMarksEase(marks: readonly KeyframeMark[], ease: Ease): void;
}

const NO_MARKS: readonly KeyframeMark[] = [];

/** Each list with an edit of the named clips (or of a group's own look) applied; the same lists when nothing changed. */
function editLists(lists: Lists, ids: ReadonlySet<string>, edit: (clip: ProjectClip) => ProjectClip): Lists {
  const all = [...lists.clips, ...lists.liftedClips];
  const run = <C extends ProjectClip>(list: C[]): C[] => {
    let out = list.map((c) => (ids.has(c.id) ? (edit(c) as C) : c));
    for (const id of ids) {
      if (all.some((c) => c.id === id)) continue;
      out = editGroupLookAsClip(out, id, (carriers) => {
        const edited = edit(carriers[0]);
        return edited === carriers[0] ? carriers : [edited];
      }) as C[];
    }
    return out.every((c, i) => c === list[i]) ? list : out;
  };
  const clips = run(lists.clips);
  const liftedClips = run(lists.liftedClips);
  return clips === lists.clips && liftedClips === lists.liftedClips ? lists : { clips, liftedClips };
}

/** A clip of the lists by id, or the stand-in that carries a group's own look. */
function clipOfLists(lists: Lists, id: string): ProjectClip | undefined {
  const all = [...lists.clips, ...lists.liftedClips];
  const clip = all.find((c) => c.id === id);
  if (clip) return clip;
  return all.some((c) => c.linkGroupId === id) ? groupCarrier(groupLookOf(all, id), id) : undefined;
}

export function useKeyframeSelection(host: KeyframeSelectionHost): KeyframeSelection {
  const live = useRef(host);
  live.current = host;
  const [marks, setMarks] = useState<readonly KeyframeMark[]>(NO_MARKS);
  const { clips, liftedClips } = host.tip.current;
  // A mark whose clip left the timeline (an undo, a delete) is no longer selected.
  const selectedKeyframes = useMemo(() => {
    const ids = new Set([...clips, ...liftedClips].flatMap((c) => [c.id, ...(c.linkGroupId ? [c.linkGroupId] : [])]));
    const kept = marks.filter((m) => ids.has(m.clipId));
    return kept.length === marks.length ? marks : kept;
  }, [marks, clips, liftedClips]);

  const handleSelectKeyframes = useCallback((next: readonly KeyframeMark[]) => setMarks(next.length === 0 ? NO_MARKS : next), []);

  const apply = useCallback((next: Lists, lists: Lists) => {
    if (next === lists) return false;
    live.current.applyClips({ clips: next.clips, lifted: next.liftedClips });
    return true;
  }, []);

  const handleMoveKeyframes = useCallback(
    (chosen: readonly KeyframeMark[], laneDelta: number) => {
      const lists = live.current.tip.current;
      const moved: KeyframeMark[] = [];
      const next = editLists(lists, new Set(chosen.map((m) => m.clipId)), (clip) => {
        const rate = clip.sourceId === '' ? 1 : playbackRate(clip);
        const result = moveMarkedKeys(clip, chosen, laneDelta * rate);
        moved.push(...result.marks);
        return result.clip;
      });
      // A group's look is on every member in both lists, so its marks come back once per list.
      if (apply(next, lists)) setMarks(moved.filter((m, i) => !moved.slice(0, i).some((o) => isSameMark(o, m))));
    },
    [apply],
  );

  const handleRemoveKeyframes = useCallback(
    (chosen: readonly KeyframeMark[]) => {
      const lists = live.current.tip.current;
      const next = editLists(lists, new Set(chosen.map((m) => m.clipId)), (clip) => removeMarkedKeys([clip], clip.id, chosen)[0]);
      setMarks(NO_MARKS);
      if (apply(next, lists)) live.current.showUndoable(live.current.removedText(chosen.length));
    },
    [apply],
  );

  const keyframeMarksEaseOf = useCallback((chosen: readonly KeyframeMark[]) => {
    const lists = live.current.tip.current;
    return marksEase((id) => clipOfLists(lists, id), chosen);
  }, []);

  const handleSetKeyframeMarksEase = useCallback(
    (chosen: readonly KeyframeMark[], ease: Ease) => {
      const lists = live.current.tip.current;
      apply(editLists(lists, new Set(chosen.map((m) => m.clipId)), (clip) => easeMarkedKeys(clip, chosen, ease)), lists);
    },
    [apply],
  );

  return useMemo(
    () => ({ selectedKeyframes, handleSelectKeyframes, handleMoveKeyframes, handleRemoveKeyframes, keyframeMarksEaseOf, handleSetKeyframeMarksEase }),
    [selectedKeyframes, handleSelectKeyframes, handleMoveKeyframes, handleRemoveKeyframes, keyframeMarksEaseOf, handleSetKeyframeMarksEase],
  );
}
