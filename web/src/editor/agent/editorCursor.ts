// The assistant's cursor on the timeline while an editor command runs: it glides to what the
// command acts on (a clip's card, a clip's edge, a time, the timeline as a whole) and presses there,
// and lets go when the command ends. A quick run of commands speeds it up and then stops it moving,
// so a burst of edits is not held up by the animation. It only illustrates: a failure is logged and
// the command goes on.

import { aiCursorGlide, canShowAiCursor, releaseAiCursor, setAiCursorThinking, type Point } from '../../assistant/aiCursor';
import { timelineLength } from '../../project/model/clipLook';
import { liftedStart, storylineStarts } from '../../project/model/tracks';
import type { EditorRequest } from './editorRequestCheck';
import type { TimelineTip } from './timelineReport';

export type CursorTarget =
  | { kind: 'time'; at: number }
  | { kind: 'clip'; clipId: string }
  | { kind: 'edge'; clipId: string; edge: 'start' | 'end' }
  | { kind: 'timeline' };

const CLIP_ACTIONS = new Set(['delete', 'duplicate', 'detach_audio', 'framing', 'group', 'ungroup', 'transition']);
const TIME_ACTIONS = new Set(['split', 'trim', 'freeze', 'add_effect']);
const WHOLE_COMMANDS = new Set(['add_to_timeline', 'remove_silences', 'restore_cut', 'paste_words']);
const NO_TARGET_ACTIONS = new Set(['group_look', 'group_keyframes', 'group_reset_look', 'delete_track', 'undo', 'redo', 'close_gaps', 'add_text']);

/** What a command acts on, for the cursor to show; null for commands it does not point at. */
export function cursorTarget(request: EditorRequest): CursorTarget | null {
  const args = request.args ?? {};
  if (WHOLE_COMMANDS.has(request.command) || (['cut_words', 'word_gaps'].includes(request.command) && args.apply === true)) return { kind: 'timeline' };
  if (request.command === 'add_at_time' && typeof args.at === 'number') return { kind: 'time', at: args.at };
  if (['normalize_clip_audio', 'import_subtitles'].includes(request.command) && typeof args.clipId === 'string') return { kind: 'clip', clipId: args.clipId };
  const edit = request.edit;
  if (request.command !== 'timeline_edit' || !edit) return null;
  const { action } = edit;
  if (TIME_ACTIONS.has(action) && typeof edit.at === 'number') return { kind: 'time', at: edit.at };
  if (action === 'trim_edge' && typeof edit.clipId === 'string') return { kind: 'edge', clipId: edit.clipId, edge: edit.edge === 'start' ? 'start' : 'end' };
  if (CLIP_ACTIONS.has(action) && Array.isArray(edit.clipIds) && typeof edit.clipIds[0] === 'string') return { kind: 'clip', clipId: edit.clipIds[0] };
  if (action === 'close_gap') return typeof edit.afterClipId === 'string' ? { kind: 'clip', clipId: edit.afterClipId } : null;
  if (NO_TARGET_ACTIONS.has(action)) return null;
  return typeof edit.clipId === 'string' ? { kind: 'clip', clipId: edit.clipId } : null;
}

/** A command within this long of the last move's end continues its streak. */
export const STREAK_MS = 1_200;

/** The pace of the next move: full, then half for the second and third of a streak, then none. */
export function nextPace(streak: { endedAt: number; length: number }, now: number): { scale: number | null; length: number } {
  const length = now - streak.endedAt < STREAK_MS ? streak.length + 1 : 1;
  return { scale: length === 1 ? 1 : length <= 3 ? 0.5 : null, length };
}

const PRESS_MS = 90;
const RELEASE_MS = 140;
const INSET = 12;

function cardOf(clipId: string): HTMLElement | null {
  const cards = [...document.querySelectorAll<HTMLElement>(`.timelineClipCard[data-clip-id="${CSS.escape(clipId)}"]`)];
  return cards.find((c) => c.dataset.lane === 'video') ?? cards[0] ?? null;
}

/** The part of an element's box that is on screen, or null when none is. */
function visibleBox(element: Element): DOMRect | null {
  const box = element.getBoundingClientRect();
  const left = Math.max(box.left, 0);
  const right = Math.min(box.right, window.innerWidth);
  const top = Math.max(box.top, 0);
  const bottom = Math.min(box.bottom, window.innerHeight);
  return right - left > 0 && bottom - top > 0 ? new DOMRect(left, top, right - left, bottom - top) : null;
}

/** Where on screen the target is, or null when it is not visible. */
export function targetPoint(target: CursorTarget, tip: TimelineTip): Point | null {
  if (target.kind === 'timeline') {
    const timeline = document.querySelector('.timeline.timelineCard');
    const box = timeline && visibleBox(timeline);
    return box ? { x: box.left + 70, y: box.top + 36 } : null;
  }
  if (target.kind === 'time') {
    const starts = storylineStarts([...tip.clips], tip.headGapSec);
    const placed = [
      ...tip.clips.map((clip, i) => ({ clip, start: starts[i] ?? 0 })),
      ...tip.liftedClips.map((clip) => ({ clip, start: liftedStart(clip) })),
    ];
    const distance = (p: (typeof placed)[number]) => Math.max(0, p.start - target.at, target.at - (p.start + timelineLength(p.clip)));
    const nearest = [...placed].sort((a, b) => distance(a) - distance(b))[0];
    const card = nearest && cardOf(nearest.clip.id);
    if (!nearest || !card) return null;
    const box = card.getBoundingClientRect();
    const share = Math.min(1, Math.max(0, (target.at - nearest.start) / Math.max(timelineLength(nearest.clip), 1e-6)));
    const point = { x: box.left + box.width * share, y: box.top + box.height / 2 };
    const shown = visibleBox(card);
    return shown && point.x >= shown.left && point.x <= shown.right ? point : null;
  }
  const card = cardOf(target.clipId);
  const shown = card && visibleBox(card);
  if (!card || !shown) return null;
  const box = card.getBoundingClientRect();
  const y = box.top + box.height / 2;
  if (target.kind === 'edge') return { x: target.edge === 'start' ? box.left + 2 : box.right - 2, y };
  const x = box.left + Math.min(90, box.width / 2);
  const inside = Math.min(Math.max(x, shown.left + INSET), Math.max(shown.left + INSET, shown.right - INSET));
  return { x: inside, y };
}

/** The cursor of one open editor: its streak of moves and the press it holds. */
export function editorCursor(now: () => number = Date.now) {
  let streak = { endedAt: -Infinity, length: 0 };
  let held: number | null = null;
  return {
    async begin(request: EditorRequest, tip: TimelineTip): Promise<void> {
      held = null;
      try {
        const target = cursorTarget(request);
        if (!target || !canShowAiCursor()) return;
        const pace = nextPace(streak, now());
        streak = { endedAt: streak.endedAt, length: pace.length };
        const point = pace.scale === null ? null : targetPoint(target, tip);
        if (point && pace.scale !== null) {
          await aiCursorGlide(point, pace.scale, target.kind === 'timeline' ? 0 : PRESS_MS * pace.scale);
          held = pace.scale;
        }
        streak = { ...streak, endedAt: now() };
      } catch (error) {
        console.warn('[ai-cursor] begin', error);
      }
    },
    finish(): void {
      try {
        if (held !== null) releaseAiCursor(RELEASE_MS * held);
        held = null;
        setAiCursorThinking(true);
      } catch (error) {
        console.warn('[ai-cursor] finish', error);
      }
    },
  };
}
