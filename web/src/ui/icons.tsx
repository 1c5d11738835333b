// Icons. The two-state ones draw an outline and a solid form; the solid one shows while the
// enclosing enabled button is hovered or focused by keyboard (kit.css).

import type { ReactNode } from 'react';

interface IconProps {
  size?: number;
  className?: string;
}

function Svg({ size = 16, className, children }: IconProps & { children: ReactNode }) {
  return (
    <svg
      viewBox="0 0 24 24"
      width={size}
      height={size}
      className={className}
      aria-hidden="true"
      focusable="false"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.8}
      strokeLinecap="round"
      strokeLinejoin="round"
    >
      {children}
    </svg>
  );
}

function twoState(outline: ReactNode, solid: ReactNode) {
  return function TwoStateIcon(props: IconProps) {
    return (
      <>
        <Svg {...props} className={['lq-icon-outline', props.className].filter(Boolean).join(' ')}>
          {outline}
        </Svg>
        <Svg {...props} className={['lq-icon-solid', props.className].filter(Boolean).join(' ')}>
          {solid}
        </Svg>
      </>
    );
  };
}

const gear = (
  <>
    <circle cx="12" cy="12" r="3" />
    <path d="M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1z" />
  </>
);
const trash = <path d="M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13" />;
const mic = (
  <>
    <rect x="9" y="3" width="6" height="11" rx="3" />
    <path d="M5 11a7 7 0 0 0 14 0M12 18v3" />
  </>
);
const keyboard = (
  <>
    <rect x="2" y="6" width="20" height="12" rx="2" />
    <path d="M6 10h.01M10 10h.01M14 10h.01M18 10h.01M7 14h10" />
  </>
);
const sparkle = <path d="M12 3l2 6 6 2-6 2-2 6-2-6-6-2 6-2z" />;

const solid = (shape: ReactNode) => <g fill="currentColor">{shape}</g>;

export const SettingsIcon = twoState(gear, solid(gear));
export const TrashIcon = twoState(trash, solid(<path d="M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13z" />));
export const MicIcon = twoState(mic, solid(mic));
export const KeyboardIcon = twoState(keyboard, solid(keyboard));
export const WhatsNewIcon = twoState(sparkle, solid(sparkle));

export const MicOffIcon = (props: IconProps) => (
  <Svg {...props}>
    {mic}
    <path d="M3 3l18 18" />
  </Svg>
);
export const CheckIcon = (props: IconProps) => (
  <Svg {...props}>
    <path d="M5 12l5 5 9-10" />
  </Svg>
);
export const ChevronDownIcon = (props: IconProps) => (
  <Svg {...props}>
    <path d="M6 9l6 6 6-6" />
  </Svg>
);
export const SquareIcon = (props: IconProps) => (
  <Svg {...props}>
    <rect x="5" y="5" width="14" height="14" rx="1" />
  </Svg>
);
