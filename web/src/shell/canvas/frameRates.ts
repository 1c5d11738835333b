// The frame-rate choices of a project's canvas: the main rates as buttons, and the others of the
// output model with the hint that says where they are used.

export const MAIN_FRAME_RATES = [24, 30, 60] as const;

export const MORE_FRAME_RATES = [
  { fps: 23.976, hint: 'cinema' },
  { fps: 25, hint: 'europe' },
  { fps: 29.97, hint: 'manyCameras' },
  { fps: 50, hint: 'smoothEurope' },
  { fps: 59.94, hint: 'smoothManyCameras' },
] as const;

export const isMainFrameRate = (fps: number): boolean => (MAIN_FRAME_RATES as readonly number[]).includes(fps);
