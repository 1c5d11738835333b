// The preview frame's size inside the preview area.

export interface Size {
  width: number;
  height: number;
}

/**
 * The largest whole-pixel box of the given aspect inside the area. The shorter side is whole first
 * and the longer one taken from it, so the box keeps the aspect within half a pixel: rounding both
 * sides down on their own can leave the box wider than the picture by most of a pixel, which the
 * screen then shows as a dark column beside the picture.
 */
export function fitBox(area: Size, aspect: number): Size {
  if (!(area.width > 0 && area.height > 0 && aspect > 0)) return { width: 0, height: 0 };
  const width = Math.min(area.width, area.height * aspect);
  const height = width / aspect;
  const fromHeight = (h: number) => ({ width: Math.min(Math.floor(area.width), Math.round(h * aspect)), height: h });
  const fromWidth = (w: number) => ({ width: w, height: Math.min(Math.floor(area.height), Math.round(w / aspect)) });
  return aspect >= 1 ? fromHeight(Math.floor(height)) : fromWidth(Math.floor(width));
}
