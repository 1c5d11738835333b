// The transitions drawn on a clip card: one block per edge that has a fade, a half of a dip or of a
// picture transition, or an edge transition, with a handle on its inner edge that changes its
// length, and the fade ramps of the card. A running length drag is read from the controller's
// preview store, so only the card that shows it redraws.

import { useSyncExternalStore, type CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import { formatDurationShort } from '../../ui/format';
import type { TransitionMark } from '../workspace/transitionsController';
import type { DurationPreviewStore } from '../workspace/useTransitionsController';
import {
  BLOCK_EDGES,
  blockWidthPct,
  fadeRamps,
  familyOf,
  halvedOnCard,
  isInEdge,
  shownSeconds,
  showsBadge,
  type BlockEdge,
  type TextStrips,
  type TransitionEdges,
} from './transitionBlocks';

export interface TransitionBlockHandlers {
  onTransitionPointerDown(event: React.PointerEvent, mark: TransitionMark): void;
  onTransitionDoubleClick(event: React.MouseEvent, mark: TransitionMark): void;
  onTransitionContextMenu(event: React.MouseEvent, mark: TransitionMark): void;
  onTransitionResizeDown(event: React.PointerEvent, mark: TransitionMark, edge: BlockEdge, halved: boolean): void;
}

interface Props {
  edges: TransitionEdges;
  cardSeconds: number;
  pxPerSec: number;
  selectedKey: string | null;
  preview: DurationPreviewStore;
  handlers: TransitionBlockHandlers;
  disabled: boolean;
  fades: CardFades | null;
  /** On a text card: the names of its entrance and exit, drawn as strips. */
  texts: TextStrips | null;
}

export interface CardFades {
  in: number;
  out: number;
}

/** The kind's display name; a kind the editor has no name for shows capitalised. */
export function useTransitionName() {
  const { t } = useTranslation('editor');
  return (kind: string) => t(`timelineTransitionBlocks.names.${kind}`, { defaultValue: kind.charAt(0).toUpperCase() + kind.slice(1) });
}

/** The title key of a block: edge transitions name their edge, joins and fades do not. */
export const blockTitleKey = (mark: TransitionMark) =>
  'edge' in mark ? (mark.edge === 'in' ? 'timelineTransitionBlocks.titleIn' : 'timelineTransitionBlocks.titleOut') : 'timelineTransitionBlocks.title';

export function TransitionBlocks(props: Props) {
  const { t } = useTranslation('editor');
  const name = useTransitionName();
  const { edges, cardSeconds, pxPerSec, selectedKey, handlers, disabled } = props;
  const preview = useSyncExternalStore(props.preview.subscribe, props.preview.get);
  const resizeOf = (key: string) => (preview && preview.key === key ? preview.total : null);
  const blocks = BLOCK_EDGES.flatMap((edge) => {
    const block = edges[edge];
    if (!block) return [];
    const mark = block.transition;
    const resize = resizeOf(mark.key);
    const shown = shownSeconds(block, resize);
    const selected = selectedKey === mark.key;
    const duration = formatDurationShort(resize ?? mark.duration);
    // A text's entrance and exit are its own fade marks, drawn as strips named by their animation.
    const strip = props.texts && (edge === 'in' || edge === 'out') && (mark.kind === 'in' || mark.kind === 'out') ? props.texts[edge] : null;
    const badge = showsBadge({ edge, block, emphasised: selected || resize !== null, shown, cardSeconds, pxPerSec, label: duration, strip: strip !== null });
    const title =
      strip !== null
        ? t(edge === 'in' ? 'timelineTransitionBlocks.textIn' : 'timelineTransitionBlocks.textOut', { animation: strip, duration })
        : t(blockTitleKey(mark), { name: name(mark.kind), duration });
    return [
      <span
        key={edge}
        className="timelineTransitionBlock"
        data-edge={edge}
        data-kind={mark.kind}
        data-family={familyOf(mark.kind)}
        data-paired={block.paired || undefined}
        data-selected={selected || undefined}
        data-resizing={resize !== null || undefined}
        data-strip={strip !== null || undefined}
        data-transition-key={mark.key}
        title={title}
        style={{ width: `${blockWidthPct(shown, cardSeconds)}%` }}
        onPointerDown={(event) => handlers.onTransitionPointerDown(event, mark)}
        onClick={(event) => event.stopPropagation()}
        onDoubleClick={(event) => handlers.onTransitionDoubleClick(event, mark)}
        onContextMenu={(event) => handlers.onTransitionContextMenu(event, mark)}
      >
        {badge && <span className="timelineClipBadge timelineTransitionBadge">{duration}</span>}
        {!disabled && (
          <span
            className="timelineTransitionHandle"
            data-side={isInEdge(edge) ? 'in' : 'out'}
            aria-hidden="true"
            onPointerDown={(event) => handlers.onTransitionResizeDown(event, mark, edge, halvedOnCard(mark))}
          />
        )}
      </span>,
    ];
  });
  let ramps: React.ReactNode = null;
  const { fades } = props;
  if (fades) {
    // A fade being resized shows the length it will get: the whole, or half of a dip.
    const fadeOf = (edge: 'in' | 'out') => {
      const block = edges[edge];
      const resize = block ? resizeOf(block.transition.key) : null;
      return block && resize !== null ? shownSeconds(block, resize) : fades[edge];
    };
    const limited = fadeRamps(fadeOf('in'), fadeOf('out'), cardSeconds);
    ramps = (['in', 'out'] as const).map((edge) => {
      const seconds = edge === 'in' ? limited.fadeIn : limited.fadeOut;
      if (!(seconds > 0)) return null;
      const title = `${t(edge === 'in' ? 'inspector.transition.names.fadeIn' : 'inspector.transition.names.fadeOut')}: ${formatDurationShort(seconds)}`;
      return (
        <span
          key={`ramp-${edge}`}
          className="timelineClipFadeRamp"
          data-edge={edge}
          role="img"
          aria-label={title}
          style={{ width: `${blockWidthPct(seconds, cardSeconds)}%` } as CSSProperties}
        />
      );
    });
  }
  return (
    <>
      {ramps}
      {blocks}
    </>
  );
}
