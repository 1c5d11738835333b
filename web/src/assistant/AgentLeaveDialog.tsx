// Asks before the user leaves a project an assistant is editing: leave anyway, pause the assistant
// and leave, or stay (the default, also on Escape, a click outside and an assistant starting).

import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { Modal, useCloseOnAgentStart, useFocusOnMount } from '../ui/modal';
import { useSnackbar } from '../ui/snackbar';
import { settleLeave, useHeldLeave } from './leaveGuard';
import { setPaused } from './takeOver';

export function AgentLeaveDialog() {
  const held = useHeldLeave();
  return held ? <LeaveQuestion agentName={held.agentName} /> : null;
}

function LeaveQuestion({ agentName }: { agentName: string | null }) {
  const { t } = useTranslation('app');
  const snackbar = useSnackbar();
  const stay = useRef<HTMLButtonElement>(null);
  useFocusOnMount(stay);
  const keep = () => settleLeave(false);
  useCloseOnAgentStart(keep);
  const pauseAndLeave = () => {
    void setPaused(true, () => snackbar.show(t('agentStatus.controlFailed'), { tone: 'error' }));
    settleLeave(true);
  };
  const title = t('agentLeave.title', { agentName: agentName ?? t('agentLeave.theAgent') });
  return (
    <Modal onClose={keep} ariaLabel={title} className="agentLeave">
      <h2>{title}</h2>
      <p>{t('agentLeave.text')}</p>
      <footer className="lq-dialog-footer">
        <button type="button" className="btn" onClick={() => settleLeave(true)}>
          {t('agentLeave.leave')}
        </button>
        <button type="button" className="btn" onClick={pauseAndLeave}>
          {t('agentLeave.pauseAndLeave')}
        </button>
        <button ref={stay} type="button" className="btn btn-primary" onClick={keep}>
          {t('agentLeave.stay')}
        </button>
      </footer>
    </Modal>
  );
}
