// The in-page brand icon. Decorative unless it is given an alternative text.

export interface BrandIconProps {
  size?: number;
  alt?: string;
  className?: string;
}

export function BrandIcon({ size = 24, alt, className }: BrandIconProps) {
  return (
    <img
      src="/brand/app-icon-128.png"
      width={size}
      height={size}
      alt={alt ?? ''}
      aria-hidden={alt ? undefined : true}
      draggable={false}
      className={['lq-brand-icon', className].filter(Boolean).join(' ')}
    />
  );
}
