// Plays the stretch of the timeline an animation edit touched, so the user sees what they chose.
// An edit schedules its audition: it runs once the edited clip comes back from the project (the
// preview then draws the new animation), or after 300 ms at the latest.

import { useEffect, useRef } from 'react';
import { timelineLength } from '../../project/model/clipLook';
import type { LiftedClip } from '../../project/model/clips';
import type { AnimationPart } from '../../project/model/textAnimationModel';
import type { PlayheadTimeStore } from '../workspace/playheadStore';
import { useBlockPlayer } from './playBlock';

export const AUDITION_WAIT_MS = 300;

export type AuditionTarget = { part: AnimationPart; seconds: number } | { part: 'loop'; inSeconds: number; outSeconds: number };

/** The timeline range an audition plays, or null when the clip has no length. */
export function auditionRange(clip: LiftedClip, target: AuditionTarget): [number, number] | null {
  const length = timelineLength(clip);
  if (!(length > 0)) return null;
  const start = Number(clip.connectStartSec) || 0;
  const end = start + length;
  if (target.part === 'loop') {
    const from = start + target.inSeconds;
    const to = end - target.outSeconds;
    return to > from ? [from, to] : [start, end];
  }
  return target.part === 'in' ? [start, Math.min(end, start + target.seconds)] : [Math.max(start, end - target.seconds), end];
}

export function useAnimationAudition(clip: LiftedClip, playhead: PlayheadTimeStore) {
  const player = useBlockPlayer(playhead);
  const pending = useRef<{ range: [number, number]; timer: ReturnType<typeof setTimeout> } | null>(null);

  const runPending = () => {
    const job = pending.current;
    if (!job) return;
    clearTimeout(job.timer);
    pending.current = null;
    player.play(job.range[0], job.range[1]);
  };

  // The edited clip arriving back is what runs a scheduled audition.
  useEffect(runPending, [clip]);
  useEffect(
    () => () => {
      if (pending.current) clearTimeout(pending.current.timer);
      pending.current = null;
    },
    [],
  );

  const rangeFor = (target: AuditionTarget) => (player.available() ? auditionRange(clip, target) : null);
  return {
    /** Plays at once, for a tile the part already shows. */
    play(target: AuditionTarget) {
      const range = rangeFor(target);
      if (!range) return;
      if (pending.current) clearTimeout(pending.current.timer);
      pending.current = null;
      player.play(range[0], range[1]);
    },
    /** Plays once the edit lands; a newer schedule replaces an older one. */
    schedule(target: AuditionTarget) {
      const range = rangeFor(target);
      if (!range) return;
      if (pending.current) clearTimeout(pending.current.timer);
      pending.current = { range, timer: setTimeout(runPending, AUDITION_WAIT_MS) };
    },
  };
}
