// Help & feedback: the support address, a button that writes a mail to it, and one that copies it.

import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { openExternal } from '../openExternal';
import { buildSupportMail, SUPPORT_EMAIL } from '../supportMail';

const COPIED_MS = 2000;

export function ContactSection() {
  const { t } = useTranslation('settings');
  const [copied, setCopied] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);

  const email = () => {
    setError(null);
    openExternal(buildSupportMail()).catch((failure: unknown) => {
      console.warn('[support] open mail app failed', failure);
      setError(t('contact.mailError', { email: SUPPORT_EMAIL }));
    });
  };
  const copy = async () => {
    setError(null);
    try {
      if (!navigator.clipboard) throw new Error('no clipboard');
      await navigator.clipboard.writeText(SUPPORT_EMAIL);
      setCopied(true);
    } catch {
      setError(t('contact.copyError', { email: SUPPORT_EMAIL }));
    }
  };

  return (
    <>
      <h3>{t('contact.title')}</h3>
      <p>{t('contact.intro')}</p>
      <p className="lq-support-address">{SUPPORT_EMAIL}</p>
      <div className="lq-link-row">
        <button type="button" className="lq-primary" onClick={email}>
          {t('contact.email')}
        </button>
        <button type="button" onClick={() => void copy()}>
          {copied ? `✓ ${t('contact.copied')}` : t('contact.copy')}
        </button>
      </div>
      {error && (
        <p className="lq-danger-text" role="alert">
          {error}
        </p>
      )}
      <p className="lq-tip">
        <strong>{t('contact.bugTitle')}</strong> {t('contact.bugHint')}
      </p>
    </>
  );
}
