// "Connected AI apps": the clients that have the tool server open right now, and whether the
// installed tool server passed its self-check.

import { Trans, useTranslation } from 'react-i18next';
import type { McpStatus } from './useMcpStatus';

type AppsState = 'error' | 'checking' | 'live' | 'idle';

export function appsState(status: McpStatus): AppsState {
  if (status.sessionsError) return 'error';
  if (status.sessions === null) return 'checking';
  return status.liveCount > 0 ? 'live' : 'idle';
}

const PILL: Record<Exclude<AppsState, 'live'>, string> = { checking: 'mcp.checking', error: 'mcp.error', idle: 'mcp.noneYet' };

export function ConnectedApps({ status, onShowPrompts }: { status: McpStatus; onShowPrompts?: () => void }) {
  const { t } = useTranslation('app');
  if (status.check === 'unavailable') return null;
  const state = appsState(status);
  const broken = status.check === 'failed';
  return (
    <section className="agentSessions" aria-live="polite">
      <header className="agentSessions__heading">
        {(broken || state === 'error') && <span className="agentDot agentDot--bad" />}
        <h3>{t('mcp.connectedApps')}</h3>
        {state !== 'live' && <span className="agentSessions__pill">{t(PILL[state])}</span>}
      </header>
      {state === 'error' && <p role="alert">{t('mcp.readAppsError', { error: status.sessionsError })}</p>}
      {state === 'checking' && <p>{t('mcp.lookingForApps')}</p>}
      {status.sessions?.length === 0 && <p>{t('mcp.noAppsNow')}</p>}
      {status.sessions && status.sessions.length > 0 && (
        <ul className="agentSessions__list">
          {status.sessions.map((session) => (
            <li key={`${session.clientName}\n${session.clientVersion ?? ''}`} className="agentSessions__row">
              <span className="agentDot agentDot--live" />
              <span>{session.clientVersion ? `${session.clientName} ${session.clientVersion}` : session.clientName}</span>
              {session.count > 1 && <span className="agentSessions__count">{t('mcp.chatCount', { count: session.count })}</span>}
            </li>
          ))}
        </ul>
      )}
      {state === 'live' && onShowPrompts && (
        <p>
          <Trans
            t={t}
            i18nKey="mcp.readyToEdit"
            components={{ prompts: <button type="button" className="lq-link" onClick={onShowPrompts} /> }}
          />
        </p>
      )}
      {broken && (
        <p className="agentSessions__broken">
          <span className="agentDot agentDot--bad" />
          <span role="alert">{t('mcp.connectionBroken')}</span>
          <button type="button" className="btn btn-small" onClick={status.retest}>
            {t('mcp.checkAgain')}
          </button>
        </p>
      )}
      {status.checkError && <p role="alert">{status.checkError}</p>}
    </section>
  );
}
