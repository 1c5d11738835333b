// Catches a rendering failure of the editor and shows a card from which the user can try again,
// reload, copy the details or mail them to support.

import { Component, useState, type ErrorInfo, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { buildSupportMail, SUPPORT_EMAIL } from './supportMail';
import { openExternal } from './openExternal';

/** "Name: message" and, on the next line, the first stack line that begins with "at ". */
export function errorDetails(error: unknown): string {
  const e = (error ?? {}) as { name?: unknown; message?: unknown; stack?: unknown };
  const name = typeof e.name === 'string' && e.name ? e.name : 'Error';
  const message = typeof e.message === 'string' && e.message ? e.message : 'Unknown error';
  const at =
    typeof e.stack === 'string'
      ? e.stack
          .split('\n')
          .map((line) => line.trim())
          .find((line) => line.startsWith('at '))
      : undefined;
  return at ? `${name}: ${message}\n${at}` : `${name}: ${message}`;
}

interface BoundaryState {
  error: unknown;
  failed: boolean;
}

export class ErrorBoundary extends Component<{ children: ReactNode }, BoundaryState> {
  state: BoundaryState = { error: null, failed: false };

  static getDerivedStateFromError(error: unknown): BoundaryState {
    return { error, failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('[ErrorBoundary]', error, info.componentStack);
  }

  render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return <ErrorCard details={errorDetails(this.state.error)} onRetry={() => this.setState({ error: null, failed: false })} />;
  }
}

function ErrorCard({ details, onRetry }: { details: string; onRetry: () => void }) {
  const { t } = useTranslation('app');
  const [copied, setCopied] = useState(false);
  const [mailFailed, setMailFailed] = useState(false);
  const copy = () => {
    navigator.clipboard.writeText(details).then(
      () => setCopied(true),
      (error: unknown) => console.warn('[ErrorBoundary] Copy details failed:', error),
    );
  };
  const mail = () => {
    openExternal(buildSupportMail({ subject: 'Lumenquill crash report', details })).catch(() => setMailFailed(true));
  };
  return (
    <div className="lq-error-card" role="alert">
      <h2>{t('errorBoundary.title')}</h2>
      <p>{t('errorBoundary.message')}</p>
      <pre className="lq-error-details">{details}</pre>
      <div className="lq-error-actions">
        <button type="button" onClick={onRetry}>
          {t('errorBoundary.retry')}
        </button>
        <button type="button" onClick={() => window.location.reload()}>
          {t('upgrade.reloadApp')}
        </button>
        <button type="button" onClick={copy}>
          {copied ? t('upgrade.copied') : t('upgrade.copyDetails')}
        </button>
        <button type="button" onClick={mail}>
          {t('upgrade.emailSupport')}
        </button>
      </div>
      <p className={mailFailed ? 'lq-error-mail-failed' : undefined}>
        {mailFailed ? t('upgrade.emailFailed', { email: SUPPORT_EMAIL }) : t('upgrade.tellUs', { email: SUPPORT_EMAIL })}
      </p>
    </div>
  );
}
