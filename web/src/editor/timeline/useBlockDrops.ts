// The timeline as the target of effects and texts carried from their panels: while one is held over
// the lanes, a block of its length shows where it would start, snapped to clip edges and the
// playhead with guides at what it meets; the release adds the effect or the text clip there.

import { useEffect, useRef, useState } from 'react';
import { newEffectClipLength, type EffectKind, type LiftedClip } from '../../project/model/clips';
import { normalizeTextClipSettings } from '../../project/model/textClips';
import { placeDroppedBlock, type BlockPlace } from './blockDrop';
import { snapTargetsOf, snapTolerance } from './clipDrag';
import { registerEffectDropTarget, registerTextDropTarget, type DropTarget, type DroppedText } from '../workspace/dropTargets';
import type { TimelineClipRange } from '../clip_ops/timelineModel';

export interface BlockDropGeometry {
  root: HTMLElement | null;
  scroller: HTMLElement | null;
  pxPerSec: number;
  ranges: readonly TimelineClipRange[];
  lifted: readonly LiftedClip[];
  playhead: number;
  busy: boolean;
  addEffect(kind: EffectKind, start: number): void;
  addText(start: number, style: DroppedText): void;
}

export interface HeldBlock extends BlockPlace {
  label: 'effect' | 'text';
}

export function useBlockDrops(geometry: () => BlockDropGeometry): HeldBlock | null {
  const [held, setHeld] = useState<HeldBlock | null>(null);
  const live = useRef(geometry);
  live.current = geometry;

  useEffect(() => {
    /** The block a drop at x would place, or null where the timeline takes none. */
    const placeAt = (x: number, lengthAt: (start: number) => number): BlockPlace | null => {
      const { scroller, pxPerSec, ranges, playhead, busy } = live.current();
      if (!scroller || busy || !(pxPerSec > 0)) return null;
      const wanted = (x - scroller.getBoundingClientRect().left + scroller.scrollLeft) / pxPerSec;
      const targets = snapTargetsOf(ranges, new Set(), playhead).map((t) => t.at);
      return placeDroppedBlock(wanted, lengthAt, targets, snapTolerance(pxPerSec));
    };
    const show = (next: HeldBlock | null) =>
      setHeld((current) =>
        current && next && current.start === next.start && current.length === next.length && current.label === next.label ? current : next,
      );
    const target = <Payload,>(label: HeldBlock['label'], lengthOf: (payload: Payload) => (start: number) => number, add: (payload: Payload, start: number) => void): DropTarget<Payload> => ({
      element: () => live.current().root,
      over(x, _y, payload) {
        const place = placeAt(x, lengthOf(payload));
        show(place && { ...place, label });
        return place !== null;
      },
      leave: () => show(null),
      drop(payload, x) {
        const place = placeAt(x, lengthOf(payload));
        show(null);
        if (place) add(payload, place.start);
      },
    });
    const stopEffects = registerEffectDropTarget(
      target<EffectKind>(
        'effect',
        (kind) => (start) => newEffectClipLength(kind, live.current().lifted, start),
        (kind, start) => live.current().addEffect(kind, start),
      ),
    );
    const stopTexts = registerTextDropTarget(
      target<DroppedText>(
        'text',
        (style) => () => normalizeTextClipSettings(style).durationSec,
        (style, start) => live.current().addText(start, style),
      ),
    );
    return () => {
      stopEffects();
      stopTexts();
    };
  }, []);

  return held;
}
