// How numbers are written into encoder filter text, shared by every builder that writes one.

/** Times and durations: exactly six decimals. */
export const seconds = (v: number) => (Object.is(Math.round(v * 1e6), -0) ? 0 : v).toFixed(6);
/** Frame rates: rounded to three decimals. */
export const rateText = (v: number) => String(Math.round(v * 1000) / 1000);
/** Key parameters: at most eight decimals, no trailing zeros. */
export const keyNumber = (v: number) => String(Math.round(v * 1e8) / 1e8);

/**
 * The frame of a programme at `fps` that first shows a time: the first at or after it. A time on a
 * frame stays on it, though 0.68 × 25 comes out a little over 17.
 */
export const frameAt = (time: number, fps: number) => Math.ceil(time * fps - 1e-6);

/**
 * The frames of a programme at `fps` that show the span [from, to): the first, how many, and a
 * picture stream's start there as a `setpts` term. A picture stamped on these frames pairs with the
 * programme's frame for frame; one stamped from `from` itself lies between two frames when `from`
 * does, and the programme's last frame in the span falls after the picture's end and shows none.
 */
export function frameSpan(from: number, to: number, fps: number) {
  const first = frameAt(from, fps);
  const count = Math.max(0, frameAt(to, fps) - first);
  // Whole units of the stream's time base: setpts truncates, and 20/30/TB can come out a hair under 20.
  return { first, count, time: first / fps, start: `round(${first}/${rateText(fps)}/TB)` };
}
