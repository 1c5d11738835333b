// The frame the AI dialogs share: a modal with its title, an optional subtitle and the close
// button, which takes the focus; it closes by itself when an assistant starts working.

import '../styles/dialogs.css';
import './assistant.css';
import { useRef, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Modal, useCloseOnAgentStart, useFocusOnMount } from '../ui/modal';

export interface AiDialogProps {
  title: string;
  subtitle?: string;
  /** The close button's accessible name, "Close" when not given. */
  closeLabel?: string;
  className: string;
  onClose(): void;
  children: ReactNode;
}

export function AiDialog({ title, subtitle, closeLabel, className, onClose, children }: AiDialogProps) {
  const { t } = useTranslation('app');
  const close = useRef<HTMLButtonElement>(null);
  useFocusOnMount(close);
  useCloseOnAgentStart(onClose);
  return (
    <Modal onClose={onClose} ariaLabel={title} className={className}>
      <header className="lq-dialog-header">
        <div>
          <h2>{title}</h2>
          {subtitle && <p>{subtitle}</p>}
        </div>
        <button ref={close} type="button" onClick={onClose} title={t('close')} aria-label={closeLabel ?? t('close')}>
          ×
        </button>
      </header>
      {children}
    </Modal>
  );
}
