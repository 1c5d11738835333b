// Keeps closing elements mounted for their exit animation: after `open` turns false the last
// children stay for `closeMs` (none with reduced motion) and are told that they are closing.

import { createContext, useContext, useEffect, useRef, useState, type ReactNode } from 'react';
import { prefersReducedMotion } from './motion';

export interface PresenceProps {
  open: boolean;
  closeMs?: number;
  children: ReactNode;
}

function createPresence() {
  const Closing = createContext(false);

  function Presence({ open, closeMs = 120, children }: PresenceProps) {
    const [phase, setPhase] = useState<'open' | 'closing' | 'closed'>(open ? 'open' : 'closed');
    const last = useRef<ReactNode>(null);
    if (open) last.current = children;
    // Adjusted while rendering, so the closing copy shows in the same render that closes.
    if (open && phase !== 'open') setPhase('open');
    if (!open && phase === 'open') setPhase('closing');

    useEffect(() => {
      if (phase !== 'closing') return;
      const timer = setTimeout(() => setPhase('closed'), prefersReducedMotion() ? 0 : closeMs);
      return () => clearTimeout(timer);
    }, [phase, closeMs]);

    if (open) return <Closing.Provider value={false}>{children}</Closing.Provider>;
    if (phase === 'closed') return null;
    return <Closing.Provider value={true}>{last.current}</Closing.Provider>;
  }

  /** "closed" while closing, "open" otherwise: for a data-state attribute. */
  const usePresenceState = (): 'open' | 'closed' => (useContext(Closing) ? 'closed' : 'open');

  return { Presence, usePresenceState };
}

const dialogs = createPresence();

export const Presence = dialogs.Presence;
export const usePresenceState = dialogs.usePresenceState;
