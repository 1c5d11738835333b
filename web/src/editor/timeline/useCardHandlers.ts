// What a press, a menu, a key or a drag on a card does: selection by click (plain, additive, range),
// the drags of cards, edges, speed bars and keys, the card, transition and key menus, transition
// lengths dragged at their edges, and the card elements the layout motion measures.

import { useMemo, useRef, type RefObject } from 'react';
import type { CardHandlers } from './ClipCard';
import type { ClipMenuAt } from './ClipMenu';
import type { TimelineMenuAt } from './TimelineMenu';
import type { KeyframeMenuAt } from './KeyframeMenu';
import type { TransitionMenuAt } from './TransitionMenu';
import { resizeChanges, resizedTotal } from './transitionBlocks';
import {
  clickSelection,
  isSelected,
  type ClipLaneRef,
  type TimelineClipRange,
} from '../clip_ops/timelineModel';
import type { ClipDrag } from './useClipDrag';
import type { Workspace } from '../workspace/useWorkspace';
import type { useKeyframeDrag } from './useKeyframeDrag';
import type { LiveScale } from './useTimelineViewport';

type KeyframeDrag = ReturnType<typeof useKeyframeDrag>;

export interface CardMenus {
  setMenu(at: ClipMenuAt | null): void;
  setSpaceMenu(at: TimelineMenuAt | null): void;
  setTransitionMenu(at: TransitionMenuAt | null): void;
  setKeyframeMenu(at: KeyframeMenuAt | null): void;
}

export interface CardHandlersInput {
  ws: Workspace;
  live: RefObject<LiveScale>;
  /** The card elements by key, as the cards register them. */
  nodes: RefObject<Map<string, HTMLElement>>;
  selectionRef: RefObject<readonly ClipLaneRef[]>;
  anchorRef: RefObject<string | null>;
  rangesRef: RefObject<readonly TimelineClipRange[]>;
  /** The ranges drawn, the open group's members not apart. */
  ranges: readonly TimelineClipRange[];
  clearKeys(): void;
  drag: Pick<ClipDrag, 'press' | 'pressSelection' | 'pressEdge' | 'pressSpeed' | 'pressGroup'>;
  keyDrag: Pick<KeyframeDrag, 'pressKey' | 'keyOnDiamond' | 'menuKey'>;
  menus: CardMenus;
}

export function useCardHandlers({ ws, live, nodes, selectionRef, anchorRef, rangesRef, ranges, clearKeys, drag, keyDrag, menus }: CardHandlersInput): CardHandlers {
  const { setClipSelection, setInspectorCollapsed, openGroupId } = ws;
  const { press, pressSelection, pressEdge, pressSpeed, pressGroup } = drag;
  const { pressKey, keyOnDiamond, menuKey } = keyDrag;
  const { setMenu, setSpaceMenu, setTransitionMenu, setKeyframeMenu } = menus;
  // The open group and the relink, read at event time.
  const liveGroup = useRef({ openGroupId, ranges, open: ws.handleOpenGroup });
  liveGroup.current = { openGroupId, ranges, open: ws.handleOpenGroup };
  const liveRelink = useRef(ws.handleRelinkSource);
  liveRelink.current = ws.handleRelinkSource;
  // Read at event time: the controller is rebuilt whenever a transition or the selection changes.
  const liveTransitions = useRef({ transitions: ws.transitions, busy: ws.busy });
  liveTransitions.current = { transitions: ws.transitions, busy: ws.busy };
  return useMemo<CardHandlers>(
    () => ({
      onPointerDown(event, clipId, lane) {
        if (event.button !== 0) return;
        event.stopPropagation();
        clearKeys();
        // A press outside the open group closes it.
        const group = liveGroup.current;
        if (group.openGroupId !== null && group.ranges.find((r) => r.clipId === clipId)?.groupId !== group.openGroupId) group.open(null);
        const mode = event.ctrlKey || event.metaKey ? 'additive' : event.shiftKey ? 'range' : 'plain';
        const next = clickSelection(selectionRef.current, anchorRef.current, { clipId, lane }, mode, rangesRef.current);
        const choose = () => {
          anchorRef.current = next.anchor;
          setClipSelection(next.selection);
        };
        (event.currentTarget as HTMLElement).blur();
        // A member of a selection of detached sounds and lifted clips moves them all; the press
        // selects it alone only when it ends without a drag.
        if (mode === 'plain' && isSelected(selectionRef.current, clipId, lane) && (pressGroup(event, clipId, lane, choose) || pressSelection(event, clipId, lane, choose))) return;
        choose();
        // A press that takes up a whole group of upper-track clips and detached sounds drags them all.
        if (mode === 'plain' && next.selection.length > 1 && pressGroup(event, clipId, lane, () => undefined, next.selection)) return;
        press(event, clipId, lane);
      },
      onTrimPointerDown(event, clipId, lane, edge) {
        if (event.button !== 0) return;
        const next = clickSelection(selectionRef.current, anchorRef.current, { clipId, lane }, 'plain', rangesRef.current);
        anchorRef.current = next.anchor;
        setClipSelection(next.selection);
        pressEdge(event, clipId, lane, edge);
      },
      onSpeedPointerDown(event, clipId, lane) {
        if (event.button !== 0) return;
        const next = clickSelection(selectionRef.current, anchorRef.current, { clipId, lane }, 'plain', rangesRef.current);
        anchorRef.current = next.anchor;
        setClipSelection(next.selection);
        pressSpeed(event, clipId, lane);
      },
      onContextMenu(event, clipId, lane) {
        event.preventDefault();
        event.stopPropagation();
        if (!isSelected(selectionRef.current, clipId, lane)) {
          const next = clickSelection(selectionRef.current, anchorRef.current, { clipId, lane }, 'plain', rangesRef.current);
          anchorRef.current = next.anchor;
          setClipSelection(next.selection);
        }
        // From the keyboard (no pointer point) the menu opens under the card's middle.
        const box = (event.currentTarget as HTMLElement).getBoundingClientRect();
        const fromKeys = event.clientX === 0 && event.clientY === 0;
        setSpaceMenu(null);
        setTransitionMenu(null);
        setKeyframeMenu(null);
        setMenu({ clipId, lane, x: fromKeys ? box.left + box.width / 2 : event.clientX, y: fromKeys ? box.bottom + 4 : event.clientY });
      },
      onKeyboardClick(clipId, lane) {
        const next = clickSelection(selectionRef.current, anchorRef.current, { clipId, lane }, 'plain', rangesRef.current);
        anchorRef.current = next.anchor;
        setClipSelection(next.selection);
      },
      onEscape() {
        clearKeys();
        setClipSelection([]);
      },
      onOpenInspector() {
        setInspectorCollapsed(false);
      },
      onLocateFile(sourceId) {
        void liveRelink.current(sourceId);
      },
      onTransitionPointerDown(event, mark) {
        event.stopPropagation();
        if (event.button !== 0) return;
        liveTransitions.current.transitions?.select(mark);
      },
      onTransitionDoubleClick(event, mark) {
        event.stopPropagation();
        const { transitions, busy } = liveTransitions.current;
        if (event.button !== 0 || busy || !transitions) return;
        transitions.select(mark);
        setInspectorCollapsed(false);
      },
      onTransitionContextMenu(event, mark) {
        event.preventDefault();
        event.stopPropagation();
        const { transitions, busy } = liveTransitions.current;
        if (busy || !transitions) return;
        transitions.select(mark);
        setMenu(null);
        setSpaceMenu(null);
        setKeyframeMenu(null);
        setTransitionMenu({ mark, x: event.clientX, y: event.clientY });
      },
      onTransitionResizeDown(event, mark, edge, halved) {
        event.stopPropagation();
        const { transitions, busy } = liveTransitions.current;
        const scale = live.current.pxPerSec;
        if (event.button !== 0 || busy || !transitions || !(scale > 0)) return;
        event.preventDefault();
        transitions.select(mark);
        const handle = event.currentTarget as HTMLElement;
        try {
          handle.setPointerCapture(event.pointerId);
        } catch {
          // Without capture the drag still follows the window's pointer events.
        }
        const { pointerId, clientX: startX } = event;
        const max = transitions.maxDuration(mark);
        const preview = transitions.durationPreview;
        const totalAt = (x: number) => resizedTotal({ duration: mark.duration, dx: x - startX, pxPerSec: scale, edge, halved, max });
        const move = (e: PointerEvent) => {
          if (e.pointerId === pointerId) preview.set({ key: mark.key, total: totalAt(e.clientX), source: 'timeline' });
        };
        const stop = () => {
          window.removeEventListener('pointermove', move);
          window.removeEventListener('pointerup', up);
          window.removeEventListener('pointercancel', cancel);
          window.removeEventListener('keydown', key, true);
          window.removeEventListener('blur', stop);
          handle.removeEventListener('lostpointercapture', stop);
          preview.set(null);
        };
        const up = (e: PointerEvent) => {
          if (e.pointerId !== pointerId) return;
          // The release's own point decides: moves may arrive batched before a render.
          const total = totalAt(e.clientX);
          stop();
          if (resizeChanges(mark.duration, total)) transitions.setDuration(mark, total);
        };
        const cancel = (e: PointerEvent) => {
          if (e.pointerId === pointerId) stop();
        };
        const key = (e: KeyboardEvent) => {
          if (e.key !== 'Escape') return;
          e.preventDefault();
          e.stopPropagation();
          stop();
        };
        window.addEventListener('pointermove', move);
        window.addEventListener('pointerup', up);
        window.addEventListener('pointercancel', cancel);
        window.addEventListener('keydown', key, true);
        window.addEventListener('blur', stop);
        handle.addEventListener('lostpointercapture', stop);
      },
      register(key, element) {
        if (element) nodes.current.set(key, element);
        else nodes.current.delete(key);
      },
      onKeyPointerDown: pressKey,
      onKeyKeyDown: keyOnDiamond,
      onKeyContextMenu(event, key) {
        setKeyframeMenu(menuKey(event, key));
      },
    }),
    [setClipSelection, setInspectorCollapsed, press, pressSelection, pressEdge, pressSpeed, pressGroup, clearKeys, pressKey, keyOnDiamond, menuKey],
  );
}
