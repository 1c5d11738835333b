// How numbers are written into encoder filter text, shared by every builder that writes one.

/** Times and durations: exactly six decimals. */
export const seconds = (v: number) => (Object.is(Math.round(v * 1e6), -0) ? 0 : v).toFixed(6);
/** Frame rates: rounded to three decimals. */
export const rateText = (v: number) => String(Math.round(v * 1000) / 1000);
/** Key parameters: at most eight decimals, no trailing zeros. */
export const keyNumber = (v: number) => String(Math.round(v * 1e8) / 1e8);
