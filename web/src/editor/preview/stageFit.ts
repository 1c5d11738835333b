// The preview frame's size inside the preview area.

export interface Size {
  width: number;
  height: number;
}

/**
 * The largest whole-pixel box of the given aspect inside the area. The shorter side is whole first
 * and the longer one taken from it, so the box keeps the aspect within half a pixel: rounding both
 * sides down on their own can leave the box wider than the picture by most of a pixel, which the
 * screen then shows as a dark column beside the picture. The shorter side is rounded when the box
 * still fits: a layout measures 382 px as 381.999, and flooring that lost a row and two columns.
 */
export function fitBox(area: Size, aspect: number): Size {
  if (!(area.width > 0 && area.height > 0 && aspect > 0)) return { width: 0, height: 0 };
  const width = Math.min(area.width, area.height * aspect);
  const height = width / aspect;
  const fromShorter =
    aspect >= 1 ? (h: number) => ({ width: Math.round(h * aspect), height: h }) : (w: number) => ({ width: w, height: Math.round(w / aspect) });
  const shorter = aspect >= 1 ? height : width;
  const near = fromShorter(Math.round(shorter));
  if (near.width <= area.width && near.height <= area.height) return near;
  const box = fromShorter(Math.floor(shorter));
  return { width: Math.min(box.width, Math.floor(area.width)), height: Math.min(box.height, Math.floor(area.height)) };
}
