// Where a text clip's block lies on the preview frame: its widest line across and its lines' heights
// down, centred on the text's position, measured in the faces the page has loaded, as the text
// picture lays it out. The canvas overlay hit-tests, boxes and edits a text by this box.

import { fontShorthand, runFace, textRuns } from '../../project/model/textRanges';
import type { TextStyle } from '../../project/model/textStyle';
import { textLayout } from '../render/textPictures';
import type { Box, Frame } from '../stage/overlayModel';

let measure: CanvasRenderingContext2D | null | undefined;

/** The text's block on the frame, or null when the page cannot measure text. */
export function textBlockBox(style: TextStyle, frame: Frame): Box | null {
  measure ??= document.createElement('canvas').getContext('2d');
  if (!measure || !(frame.width > 0 && frame.height > 0)) return null;
  const ctx = measure;
  const m = Math.min(frame.width, frame.height);
  const layout = textLayout(style, frame.width, frame.height);
  ctx.letterSpacing = `${(style.letterSpacing * m) / 1080}px`;
  const widths = textRuns(style).map((line) =>
    line.reduce((sum, run) => {
      ctx.font = fontShorthand(runFace(style, run), (layout.fontPx * (run.fontSize ?? style.fontSize)) / style.fontSize);
      return sum + ctx.measureText(run.text).width;
    }, 0),
  );
  // An empty line still takes a caret's width, so an emptied text can be found and edited again.
  const width = Math.max(layout.fontPx * 0.5, ...widths);
  return { x: layout.centerX - width / 2, y: layout.top, width, height: layout.totalHeight };
}
