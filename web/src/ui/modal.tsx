// The modal dialog: an overlay that closes on a click outside the card, a card that is the page's
// dialog, Escape that closes only the topmost one, and the exit animation of its presence.

import { useEffect, useLayoutEffect, useRef, type ReactNode, type Ref, type RefObject } from 'react';
import { AGENT_STARTED_EVENT } from './agentActivity';
import { isSelectOpen, registerDialog } from './interaction';
import { usePresenceState } from './presence';

// Open modal cards, oldest first; the last one is the topmost.
const openModals: HTMLElement[] = [];

const isTopmost = (card: HTMLElement) => openModals.at(-1) === card;

/**
 * Calls `onEscape` for an Escape press, before any other handler, unless a native select list takes
 * it or `enabled` is false. Return false from `accept` to leave the key to someone else.
 */
function useEscapeKey(onEscape: () => void, enabled: boolean, accept?: () => boolean): void {
  const latest = useRef({ onEscape, accept });
  latest.current = { onEscape, accept };
  useEffect(() => {
    if (!enabled) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented || isSelectOpen()) return;
      if (latest.current.accept && !latest.current.accept()) return;
      event.preventDefault();
      event.stopPropagation();
      latest.current.onEscape();
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, [enabled]);
}

export function useCloseOnEscape(onClose: () => void, enabled = true): void {
  useEscapeKey(onClose, enabled);
}

/** Closes when an assistant starts working, and on Escape. */
export function useCloseOnAgentStart(onClose: () => void, enabled = true): void {
  const latest = useRef(onClose);
  latest.current = onClose;
  useEffect(() => {
    if (!enabled) return;
    const close = () => latest.current();
    window.addEventListener(AGENT_STARTED_EVENT, close);
    return () => window.removeEventListener(AGENT_STARTED_EVENT, close);
  }, [enabled]);
  useEscapeKey(onClose, enabled);
}

export function useFocusOnMount(target: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    target.current?.focus({ preventScroll: true });
  }, [target]);
}

export interface ModalProps {
  children?: ReactNode;
  onClose: () => void;
  ariaLabel?: string;
  className?: string;
  overlayClassName?: string;
  closeDisabled?: boolean;
  dialogRef?: Ref<HTMLDivElement>;
  /** Draws the dimming overlay alone. */
  backdrop?: boolean;
  canDismissEscape?: boolean | (() => boolean);
  /** Stays usable while an assistant holds the window and all other input is blocked. */
  agentControl?: boolean;
}

function assignRef<T>(ref: Ref<T> | undefined, value: T | null): void {
  if (typeof ref === 'function') ref(value);
  else if (ref) (ref as { current: T | null }).current = value;
}

export function Modal({
  children,
  onClose,
  ariaLabel,
  className,
  overlayClassName,
  closeDisabled = false,
  dialogRef,
  backdrop = false,
  canDismissEscape,
  agentControl = false,
}: ModalProps) {
  const state = usePresenceState();
  const closing = state === 'closed';
  const card = useRef<HTMLDivElement | null>(null);

  useLayoutEffect(() => {
    const element = card.current;
    if (backdrop || closing || !element) return;
    openModals.push(element);
    const unregister = registerDialog(element);
    return () => {
      openModals.splice(openModals.indexOf(element), 1);
      unregister();
    };
  }, [backdrop, closing]);

  useEscapeKey(onClose, !closeDisabled && !closing, () => {
    if (canDismissEscape === false) return false;
    if (typeof canDismissEscape === 'function' && !canDismissEscape()) return false;
    return backdrop ? openModals.length === 0 : card.current !== null && isTopmost(card.current);
  });

  const overlayClass = ['lq-modal-overlay', overlayClassName].filter(Boolean).join(' ');
  const onOverlayClick = () => {
    if (!closeDisabled) onClose();
  };

  if (backdrop) {
    return <div className={overlayClass} data-state={state} aria-hidden="true" onClick={onOverlayClick} />;
  }
  return (
    <div className={overlayClass} data-state={state} data-agent-control={agentControl ? '' : undefined} onClick={onOverlayClick}>
      <div
        ref={(element) => {
          card.current = element;
          assignRef(dialogRef, element);
        }}
        className={['lq-modal', className].filter(Boolean).join(' ')}
        role="dialog"
        aria-modal="true"
        aria-label={ariaLabel}
        data-state={state}
        onClick={(event) => event.stopPropagation()}
      >
        {children}
      </div>
    </div>
  );
}
