// The caption lane above the tracks: one button a caption, placed by its time. A click seeks to it
// and selects its words in the transcript; a double-click or Enter also shows them there. Presses
// stay on the lane, so they neither scrub nor start a marquee underneath.

import type { KeyboardEvent, MouseEvent, PointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { revealTranscriptRange } from '../transcript/transcriptReveal';
import type { CaptionLaneBlock } from './captionLaneBlocks';

export interface CaptionLaneProps {
  blocks: readonly CaptionLaneBlock[];
  pxPerSec: number;
  docSelection: readonly [number, number] | null;
  onSeek(time: number): void;
  onSelectWords(range: [number, number]): void;
}

const stay = (event: PointerEvent | MouseEvent) => event.stopPropagation();

export function CaptionLane({ blocks, pxPerSec, docSelection, onSeek, onSelectWords }: CaptionLaneProps) {
  const { t } = useTranslation('editor');
  if (blocks.length === 0) return null;
  const go = (block: CaptionLaneBlock) => {
    onSeek(block.start);
    if (block.words) onSelectWords([block.words.start, block.words.end - 1]);
  };
  const reveal = (block: CaptionLaneBlock) => {
    onSeek(block.start);
    if (block.words && block.words.end > block.words.start) revealTranscriptRange(block.words);
  };
  return (
    <div className="timelineCaptionLane" role="group" aria-label={t('timeline.captionLane.group')} onPointerDown={stay} onContextMenu={stay}>
      {blocks.map((block, index) => {
        const selected = block.words !== undefined && docSelection !== null && docSelection[0] === block.words.start && docSelection[1] === block.words.end - 1;
        return (
          <button
            key={`${index}:${block.start}`}
            type="button"
            className="timelineCaptionBlock"
            style={{ left: block.start * pxPerSec, width: Math.max(1, (block.end - block.start) * pxPerSec) }}
            title={`${block.text}\n${t(block.words ? 'timeline.captionLane.wordsTip' : 'timeline.captionLane.fileTip')}`}
            aria-label={block.text}
            aria-pressed={selected}
            onClick={() => go(block)}
            onDoubleClick={() => reveal(block)}
            onKeyDown={(event: KeyboardEvent) => {
              if (event.key !== 'Enter') return;
              event.preventDefault();
              reveal(block);
            }}
          >
            {block.text}
          </button>
        );
      })}
    </div>
  );
}
