// The captions layer above every track: the cue at the playhead laid out as the export's caption
// pictures lay it out (the same band, font size, rows, box and outline), so that what the user sees
// while editing is what the exported video burns in. A saved frame draws the export's own caption
// picture of the same cue and word.

import { useEffect, useRef } from 'react';
import type { CaptionStyle } from '../../project/model/captionSettings';
import { captionBand, captionFont, captionLines, renderCaptionPicture, shadowLayers, withAlpha } from '../render/textPictures';
import { loadCustomFont } from '../../media/customFonts';
import type { ShownCaption } from '../workspace/captionState';
import { framePictures } from '../playback/frameCapture';

interface CaptionLayerProps {
  caption: ShownCaption | null;
  style: CaptionStyle;
  frame: { width: number; height: number };
}

/**
 * The export's soft drop shadow as one CSS text shadow: its six layers, each at the export's
 * opacity; a CSS blur radius is twice the deviation the export's canvas blur takes.
 */
export function captionTextShadow(style: CaptionStyle, fontPx: number): string | undefined {
  if (!style.dropShadow) return undefined;
  const color = style.dropShadowColor ?? '#000000';
  return shadowLayers(fontPx, style.dropShadowIntensity)
    .map((layer) => `0 0 ${2 * layer.blur}px ${withAlpha(color, layer.opacity)}`)
    .join(', ');
}

function Rows({ rows, word, highlight }: { rows: string[][]; word: number; highlight: string | null }) {
  let index = 0;
  return (
    <>
      {rows.map((row, k) => (
        <span key={k} className="videoCaptionRow">
          {row.map((text, i) => {
            const at = index++;
            const heard = at === word && highlight !== null;
            return (
              <span key={i} className="videoCaptionWord" data-heard={heard || undefined} style={heard ? { color: highlight } : undefined}>
                {i > 0 ? ` ${text}` : text}
              </span>
            );
          })}
        </span>
      ))}
    </>
  );
}

/** The caption as the export burns it into a frame of width × height pixels. */
async function captionPicture(caption: ShownCaption, style: CaptionStyle, width: number, height: number) {
  const lines = captionLines(caption.cue).length;
  const bytes = await renderCaptionPicture(caption.cue, caption.word, style, width, height, lines);
  const image = await createImageBitmap(new Blob([bytes as BlobPart], { type: 'image/png' }));
  return { image, top: captionBand(style, Math.max(2, Math.round(width)), Math.max(2, Math.round(height)), lines).bandTop };
}

export function CaptionLayer({ caption, style, frame }: CaptionLayerProps) {
  const customFont = style.customFont;
  useEffect(() => {
    if (customFont) loadCustomFont(customFont).catch(() => console.warn('[captions] custom font load failed'));
  }, [customFont]);
  const layer = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = layer.current;
    if (!element || !caption) return;
    framePictures.set(element, (width, height) => captionPicture(caption, style, width, height));
    return () => {
      framePictures.delete(element);
    };
  }, [caption, style]);
  if (!caption || caption.cue.words.length === 0 || !(frame.width > 0 && frame.height > 0)) return null;
  const rows = captionLines(caption.cue);
  const band = captionBand(style, frame.width, frame.height, rows.length);
  const outline = (style.outline ?? !style.box) && band.outlinePx > 0;
  const text = { font: captionFont(style, band.fontPx), lineHeight: `${band.lineHeightPx}px`, padding: `${band.padY}px ${band.padX}px` };
  // The export casts the shadow from the outlined glyphs, so it goes on the lowest copy of the rows.
  const shadow = captionTextShadow(style, band.fontPx);
  return (
    <div className="videoCaptionLayer" ref={layer}>
      <span
        className="videoCaption"
        style={{
          ...text,
          top: band.centerY,
          color: style.color,
          borderRadius: style.box ? band.radius : 0,
          background: style.box ? withAlpha(style.boxColor ?? '#000000', (style.boxOpacity ?? 80) / 100) : 'none',
        }}
      >
        {outline && (
          // The stroke lies under a copy of the rows, so only its outer half shows, as in the export.
          <span className="videoCaptionOutline" aria-hidden style={{ ...text, color: style.outlineColor ?? '#000000', WebkitTextStroke: `${band.outlinePx}px ${style.outlineColor ?? '#000000'}`, textShadow: shadow }}>
            <Rows rows={rows} word={-1} highlight={null} />
          </span>
        )}
        <span className="videoCaptionText" style={outline ? undefined : { textShadow: shadow }}>
          <Rows rows={rows} word={caption.word} highlight={style.highlight} />
        </span>
      </span>
    </div>
  );
}
