// The progress ring, with the brand icon inside from 24 px up.

import { BrandIcon } from './BrandIcon';

export interface QuillSpinnerProps {
  size?: number;
  /** 0 to 100; without it the ring spins. */
  percent?: number;
  done?: boolean;
  label?: string;
  className?: string;
}

export type SpinnerMode = 'done' | 'determinate' | 'indeterminate';

export const spinnerMode = (done: boolean | undefined, percent: number | undefined): SpinnerMode =>
  done ? 'done' : percent !== undefined ? 'determinate' : 'indeterminate';

/** The arc's length out of the ring's 100. */
export function arcLength(mode: SpinnerMode, percent: number | undefined): number {
  if (mode === 'done') return 100;
  if (mode === 'determinate') return Math.min(100, Math.max(0, Number.isFinite(percent) ? percent! : 0));
  return 22;
}

const BRAND_MIN_SIZE = 24;

export function QuillSpinner({ size = 36, percent, done, label, className }: QuillSpinnerProps) {
  const mode = spinnerMode(done, percent);
  const stroke = Math.max(2, size * 0.065);
  // The stroke is in pixels; the ring is drawn in a 100-unit box.
  const strokeUnits = (stroke * 100) / size;
  const inset = stroke + size * 0.09;
  const gradientId = `lq-spinner-gradient-${size}`;
  return (
    <span
      className={['lq-spinner', className].filter(Boolean).join(' ')}
      data-mode={mode}
      style={{ width: size, height: size }}
      role={label ? 'status' : undefined}
      aria-label={label}
      aria-hidden={label ? undefined : true}
    >
      <svg viewBox="0 0 100 100" width={size} height={size}>
        <defs>
          <linearGradient id={gradientId}>
            <stop offset="0%" stopColor="var(--accent)" />
            <stop offset="100%" stopColor="var(--accent)" stopOpacity="0.25" />
          </linearGradient>
        </defs>
        <circle className="lq-spinner-track" cx="50" cy="50" r="46" fill="none" strokeWidth={strokeUnits} />
        <circle
          className="lq-spinner-arc"
          cx="50"
          cy="50"
          r="46"
          fill="none"
          pathLength={100}
          stroke={mode === 'indeterminate' ? `url(#${gradientId})` : 'var(--accent)'}
          strokeWidth={strokeUnits}
          strokeLinecap="round"
          strokeDasharray={`${arcLength(mode, percent)} 100`}
          transform="rotate(-90 50 50)"
        />
      </svg>
      {size >= BRAND_MIN_SIZE && (
        <span className="lq-spinner-brand" style={{ inset }}>
          <BrandIcon size={size - 2 * inset} className="lq-spinner-brand-image" />
        </span>
      )}
      {mode === 'done' && <span className="lq-spinner-pulse" />}
    </span>
  );
}
