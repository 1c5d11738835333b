// What each card draws over its picture and sound: the silence tool's marks and the cut words
// that still play, the washes of a pending delete, its transition blocks, own fades and text strips
// (each card keeping its record while nothing it shows changed), its selected and dragged keys, and
// which card leads its group on a track.

import { useMemo, useRef } from 'react';
import { isTextClip, type ProjectClip } from '../../project/model/clips';
import type { TransitionsController } from '../workspace/useTransitionsController';
import type { CardKeys, CardMark, CardTransitions } from './ClipCard';
import { cutRanges, storylineCutMarks } from './cutMarks';
import { storylineSegments } from '../render/resolveStoryline';
import { textStripNames, transitionEdgesOf, withoutGroupJoins, type TextStrips, type TransitionEdges } from './transitionBlocks';
import type { CardFades } from './TransitionBlocks';
import { effectFadeOf, fadeInOf, fadeOutOf } from '../clip_ops/fadeMarks';
import {
  isCombined,
  type Lane,
  type TimelineClipCard,
  type TimelineClipRange,
} from '../clip_ops/timelineModel';
import type { TrackSets } from '../clip_ops/timelineModel';
import type { DeleteThreat } from '../clip_ops/timelineCommands';
import type { Workspace } from '../workspace/useWorkspace';
import type { useKeyframeDrag } from './useKeyframeDrag';

type KeyDragPreview = ReturnType<typeof useKeyframeDrag>['preview'];

export interface CardDecorInput {
  ws: Workspace;
  t: (key: string, values?: Record<string, unknown>) => string;
  cards: readonly TimelineClipCard[];
  /** The ranges drawn (a drag's edit included), and those of the project. */
  ranges: readonly TimelineClipRange[];
  committedRanges: readonly TimelineClipRange[];
  sets: TrackSets;
  threat: DeleteThreat | null;
  showsPicture(card: TimelineClipCard): boolean;
  pxPerSec: number;
  keyDragPreview: KeyDragPreview;
}

// An edit replaces the clips it changes and keeps the others: their fades are read once, and each
// keeps its record, so the cards beside an edit keep their transition blocks too.
const fadesOfClip = new WeakMap<ProjectClip, CardFades | null>();

function ownFadesOf(clip: ProjectClip): CardFades | null {
  let fades = fadesOfClip.get(clip);
  if (fades === undefined) {
    // A lone fade kept apart in "fadeEffects" is the clip's own fade as much as one in its fields.
    const read = { in: effectFadeOf(clip, 'in') || fadeInOf(clip), out: effectFadeOf(clip, 'out') || fadeOutOf(clip) };
    fades = read.in > 0 || read.out > 0 ? read : null;
    fadesOfClip.set(clip, fades);
  }
  return fades;
}

export function useCardDecor({ ws, t, cards, ranges, committedRanges, sets, threat, showsPicture, pxPerSec, keyDragPreview }: CardDecorInput) {
  const { openGroupId } = ws;
  const groupLeads = useMemo(() => {
    const leads = new Set<string>();
    // Most edits hold no group: no sorted copy of every card then.
    if (!cards.some((c) => c.groupId)) return leads;
    const seen = new Set<string>();
    for (const c of [...cards].sort((a, b) => a.start - b.start)) {
      if (!c.groupId) continue;
      const key = `${c.groupId}@${c.videoTrack}`;
      if (!seen.has(key)) leads.add(c.clipId);
      seen.add(key);
    }
    return leads;
  }, [cards]);

  // The silence tool's marks, grouped by the clip they are drawn on.
  const { pendingSilenceOverlay, blipOverlay } = ws;
  const silenceMarks = useMemo(() => {
    const byClip = new Map<string, CardMark[]>();
    const add = (kind: CardMark['kind']) => (mark: { clipId: string; start: number; end: number }) => {
      const list = byClip.get(mark.clipId) ?? [];
      list.push({ kind, start: mark.start, end: mark.end });
      byClip.set(mark.clipId, list);
    };
    pendingSilenceOverlay.forEach(add('silence'));
    blipOverlay.forEach(add('blip'));
    return byClip;
  }, [pendingSilenceOverlay, blipOverlay]);
  // Cut words that a storyline clip still holds, marked by the stretch of it that is skipped.
  const { speechDocument: speech, clips, headGapSec, sources, storylineWords } = ws;
  const cutMarks = useMemo(() => {
    const runs = speech ? cutRanges(speech.transcript.words, speech.mask) : [];
    // Most edits leave no cut word inside a clip: the storyline is laid out only for one that does.
    if (runs.length === 0) return new Map<string, CardMark[]>();
    const { segments } = storylineSegments({ clips, headGapSec, sources, ...storylineWords });
    return storylineCutMarks(runs, committedRanges, segments);
  }, [speech, committedRanges, clips, headGapSec, sources, storylineWords]);
  // A card lane's marks: its sound's silence marks and its clip's cut marks, one list kept while both are.
  const joinedMarks = useRef(new Map<string, { sound: readonly CardMark[] | undefined; cut: readonly CardMark[]; list: CardMark[] }>());
  const laneMarksFor = (c: TimelineClipCard, lane: Lane): readonly CardMark[] | undefined => {
    // Asked of every card at every render: most timelines have no marks at all.
    if (silenceMarks.size === 0 && cutMarks.size === 0) return undefined;
    const sound = lane === 'audio' || (c.audioEnabled && isCombined(c, sets.inCard)) ? silenceMarks.get(c.clipId) : undefined;
    const cut = c.lifted ? undefined : cutMarks.get(c.clipId);
    if (!cut || !sound) return cut ?? sound;
    const key = `${lane}:${c.clipId}`;
    const kept = joinedMarks.current.get(key);
    if (kept && kept.sound === sound && kept.cut === cut) return kept.list;
    const list = [...sound, ...cut];
    joinedMarks.current.set(key, { sound, cut, list });
    return list;
  };
  // A lifted clip a delete would only cut shows washes over the parts it would lose.
  const marksFor = (c: TimelineClipCard, lane: Lane): readonly CardMark[] | undefined => {
    const marks = laneMarksFor(c, lane);
    const washes = threat?.cut.get(c.clipId);
    return washes ? [...(marks ?? []), ...washes.map((r) => ({ kind: 'threat' as const, ...r }))] : marks;
  };

  // Transition blocks per card; a card keeps its record while nothing it shows changed.
  const markLists = ws.transitions as TransitionsController | undefined;
  const fadesStory = markLists?.storyline;
  const fadesLifted = markLists?.lifted;
  const pictureStory = markLists?.pictureStoryline;
  const pictureLifted = markLists?.pictureLifted;
  const edgeStory = markLists?.edgePictureStoryline;
  const edgeLifted = markLists?.edgePictureLifted;
  const edgesByClip = useMemo(
    () =>
      fadesStory && fadesLifted && pictureStory && pictureLifted && edgeStory && edgeLifted
        ? transitionEdgesOf({ storyline: fadesStory, lifted: fadesLifted, pictureStoryline: pictureStory, pictureLifted, edgePictureStoryline: edgeStory, edgePictureLifted: edgeLifted })
        : new Map<string, TransitionEdges>(),
    [fadesStory, fadesLifted, pictureStory, pictureLifted, edgeStory, edgeLifted],
  );
  // Members of a group show nothing on the sides where they meet one another.
  const shownEdges = useMemo(
    () =>
      withoutGroupJoins(
        edgesByClip,
        cards.flatMap((c) => (c.groupId && c.groupId !== openGroupId && showsPicture(c) ? [{ clipId: c.clipId, groupId: c.groupId, track: c.videoTrack, start: c.start, end: c.end }] : [])),
      ),
    [edgesByClip, cards, showsPicture, openGroupId],
  );
  const selectedTransitionKey = markLists?.selected?.key ?? null;
  const durationPreview = markLists?.durationPreview;
  const blockCache = useRef(new Map<string, CardTransitions>());
  const ownFades = useMemo(() => {
    const byClip = new Map<string, CardFades>();
    for (const list of [ws.clips, ws.liftedClips]) {
      for (const clip of list) {
        const fades = ownFadesOf(clip);
        if (fades) byClip.set(clip.id, fades);
      }
    }
    return byClip;
  }, [ws.clips, ws.liftedClips]);
  // The names of each text clip's entrance and exit strips.
  const textStrips = useMemo(() => {
    const byClip = new Map<string, TextStrips>();
    for (const clip of ws.liftedClips) if (isTextClip(clip)) byClip.set(clip.id, textStripNames(clip, t));
    return byClip;
  }, [ws.liftedClips, t]);
  const { videoBlocks, soundBlocks } = useMemo(() => {
    const video = new Map<string, CardTransitions>();
    const sound = new Map<string, CardTransitions>();
    const cache = blockCache.current;
    const next = new Map<string, CardTransitions>();
    if (durationPreview) {
      for (const c of cards) {
        const edges = shownEdges.get(c.clipId);
        if (!edges) continue;
        const keys = Object.values(edges).map((block) => block.transition.key);
        const selectedKey = selectedTransitionKey !== null && keys.includes(selectedTransitionKey) ? selectedTransitionKey : null;
        const put = (lane: Lane, into: Map<string, CardTransitions>, ramps: boolean) => {
          const id = `${lane}:${c.clipId}`;
          const fades = (ramps && ownFades.get(c.clipId)) || null;
          const texts = (c.text !== undefined && textStrips.get(c.clipId)) || null;
          const fresh: CardTransitions = { edges, pxPerSec, selectedKey, preview: durationPreview, disabled: ws.busy, fades, texts };
          const kept = cache.get(id);
          const value =
            kept &&
            kept.edges === fresh.edges &&
            kept.pxPerSec === fresh.pxPerSec &&
            kept.selectedKey === fresh.selectedKey &&
            kept.preview === fresh.preview &&
            kept.disabled === fresh.disabled &&
            kept.fades === fresh.fades &&
            kept.texts === fresh.texts
              ? kept
              : fresh;
          next.set(id, value);
          into.set(c.clipId, value);
        };
        // Members of a closed group show no ramps of their own; those of the open group do.
        put('video', video, c.text === undefined && c.effect === undefined && (!c.groupId || c.groupId === openGroupId));
        // A detached sound moved off its picture shows no transitions of the picture.
        if (c.linked || c.audioOffset === 0) put('audio', sound, false);
      }
    }
    blockCache.current = next;
    return { videoBlocks: video, soundBlocks: sound };
  }, [cards, shownEdges, ownFades, textStrips, selectedTransitionKey, durationPreview, pxPerSec, ws.busy, openGroupId]);

  // Each card lane's selected keys and the ones a drag moves (in source seconds, at the card's rate).
  const cardKeys = useMemo(() => {
    const out = new Map<string, CardKeys>();
    const entry = (lane: Lane, clipId: string) => {
      const key = `${lane}:${clipId}`;
      const found = out.get(key) ?? { selected: [] };
      out.set(key, found);
      return found;
    };
    for (const m of ws.selectedKeyframes) entry(m.lane, m.clipId).selected = [...entry(m.lane, m.clipId).selected, m.t];
    const moving = keyDragPreview;
    if (moving) {
      for (const m of moving.marks) {
        const rate = ranges.find((r) => r.clipId === m.clipId)?.rate ?? 1;
        const found = entry(m.lane, m.clipId);
        found.dragged = { times: [...(found.dragged?.times ?? []), m.t], by: moving.laneDelta * (rate > 0 ? rate : 1) };
      }
    }
    return out;
  }, [ws.selectedKeyframes, keyDragPreview, ranges]);
  return { groupLeads, marksFor, videoBlocks, soundBlocks, cardKeys };
}
