// Icons drawn as SVG: the glyphs they stand for (a magnet, a bin, skip marks) are missing from the
// fonts of many systems, which then draw an empty box. Each follows the text colour and the font
// size, so it sits where the glyph stood.

import type { ReactNode } from 'react';

function Icon({ children }: { children: ReactNode }) {
  return (
    <svg className="lq-icon" viewBox="0 0 16 16" width="1em" height="1em" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
      {children}
    </svg>
  );
}

export function MagnetIcon() {
  return (
    <Icon>
      <path d="M3.5 2.5v5.5a4.5 4.5 0 0 0 9 0V2.5" />
      <path d="M3.5 2.5h2.5v5.5a2 2 0 0 0 4 0V2.5h2.5" />
      <path d="M3.5 5h2.5M10 5h2.5" />
    </Icon>
  );
}

export function TrashIcon() {
  return (
    <Icon>
      <path d="M2.5 4h11M6.5 4V2.5h3V4" />
      <path d="M4 4l.7 9.5h6.6L12 4" />
      <path d="M6.75 6.5v4.5M9.25 6.5v4.5" />
    </Icon>
  );
}

export function SkipBackIcon() {
  return (
    <Icon>
      <path d="M4 3v10" />
      <path d="M12.5 3.5L6 8l6.5 4.5z" fill="currentColor" />
    </Icon>
  );
}

export function SkipForwardIcon() {
  return (
    <Icon>
      <path d="M12 3v10" />
      <path d="M3.5 3.5L10 8l-6.5 4.5z" fill="currentColor" />
    </Icon>
  );
}
