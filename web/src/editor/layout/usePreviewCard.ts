// The preview card's width in a wide window: as wide as the canvas's shape needs to fill the card's
// height, within the layout's centre column; measured from the card and its bars whenever the
// window, the card or the layout changes size, and when a panel resize or slide has settled (never
// while one runs, so the card does not jump under the pointer).

import { useCallback, useEffect, useState, type RefObject } from 'react';
import { LAYOUT_RESIZE_SETTLED, layoutMoving, PANEL_SLIDE_SETTLED, PREVIEW_WIDTH_STEP_PX, previewCardWidth, previewWidthChanged } from '../workspace/layoutModel';

export interface PreviewCard {
  /** The card's width in pixels; null lets it fill the centre column. */
  width: number | null;
  /** The measured height of the card's bars above and below the picture. */
  barHeight: number | null;
}

const PICTURE_AREA = '.lq-preview-area';
/** The grid's columns beside the centre one. */
const OTHER_COLUMNS = ':scope > .lq-activity-bar, :scope > .lq-resize-handle, :scope > .lq-editor-column';

const widthOf = (element: Element) => element.getBoundingClientRect().width;

/**
 * `layout` names every change of the grid that can move the card (folds, stored sizes, full-height
 * runs, slides); a new value measures again once the grid has been drawn with it.
 */
export function usePreviewCard(
  grid: RefObject<HTMLElement | null>,
  card: RefObject<HTMLElement | null>,
  aspect: { width: number; height: number },
  wide: boolean,
  layout: string,
): PreviewCard {
  const [sized, setSized] = useState<PreviewCard>({ width: null, barHeight: null });
  const { width: aspectWidth, height: aspectHeight } = aspect;

  const measure = useCallback(() => {
    const [frame, centre] = [grid.current, card.current];
    if (!wide || !frame || !centre) {
      setSized((was) => (was.width === null ? was : { ...was, width: null }));
      return;
    }
    if (layoutMoving()) return;
    const area = centre.querySelector(PICTURE_AREA);
    const cardHeight = centre.getBoundingClientRect().height;
    const style = getComputedStyle(centre);
    const borders = parseFloat(style.borderTopWidth) + parseFloat(style.borderBottomWidth) || 0;
    // Measured in fractional pixels: the card's client height is rounded.
    const barHeight = area ? cardHeight - borders - area.getBoundingClientRect().height : null;
    const others = [...frame.querySelectorAll(OTHER_COLUMNS)].reduce((sum, element) => sum + widthOf(element), 0);
    const width = previewCardWidth({
      cardHeight,
      barHeight,
      aspect: { width: aspectWidth, height: aspectHeight },
      room: frame.clientWidth - others,
    });
    setSized((was) => {
      const next = {
        width: previewWidthChanged(was.width, width) ? width : was.width,
        barHeight: barHeight !== null && (was.barHeight === null || Math.abs(barHeight - was.barHeight) > PREVIEW_WIDTH_STEP_PX) ? barHeight : was.barHeight,
      };
      return next.width === was.width && next.barHeight === was.barHeight ? was : next;
    });
  }, [grid, card, wide, aspectWidth, aspectHeight]);

  useEffect(() => {
    const centre = card.current;
    const frame = grid.current;
    if (typeof ResizeObserver !== 'function' || !centre || !frame) return;
    const observer = new ResizeObserver(() => measure());
    observer.observe(frame);
    observer.observe(centre);
    // The bars wrap onto more lines as the card narrows; the picture area then changes alone.
    const area = centre.querySelector(PICTURE_AREA);
    if (area) observer.observe(area);
    // The settled events come before the layout has drawn its end state.
    let frameId = 0;
    const settled = () => {
      cancelAnimationFrame(frameId);
      frameId = requestAnimationFrame(measure);
    };
    window.addEventListener(LAYOUT_RESIZE_SETTLED, settled);
    window.addEventListener(PANEL_SLIDE_SETTLED, settled);
    return () => {
      observer.disconnect();
      cancelAnimationFrame(frameId);
      window.removeEventListener(LAYOUT_RESIZE_SETTLED, settled);
      window.removeEventListener(PANEL_SLIDE_SETTLED, settled);
    };
  }, [grid, card, measure]);

  useEffect(measure, [measure, layout]);

  return sized;
}
