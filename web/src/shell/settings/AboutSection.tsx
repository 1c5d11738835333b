// About: the version with its release notes, the update block, the product's links and the
// licences of the playback library and the transcription model.

import { lazy, Suspense, useState } from 'react';
import { useTranslation } from 'react-i18next';
import playbackLicense from '../../../node_modules/hls.js/LICENSE?raw';
import { openWhatsNew } from '../appDialogs';
import { PRODUCT_LINKS, siteName } from '../links';
import { openExternal } from '../openExternal';
import { serviceSlots } from '../slots';
import { APP_VERSION } from '../supportMail';

const AboutUpdates = serviceSlots.aboutUpdates ? lazy(serviceSlots.aboutUpdates) : null;

const FOLLOW = [
  { url: PRODUCT_LINKS.website, label: 'about.website' },
  { url: PRODUCT_LINKS.community, label: 'about.reddit' },
  { url: PRODUCT_LINKS.videoChannel, label: 'about.youtube' },
  { url: PRODUCT_LINKS.social, label: 'about.x' },
] as const;

export function AboutSection() {
  const { t } = useTranslation('settings');
  const [linkError, setLinkError] = useState<string | null>(null);
  const visit = (url: string) => {
    setLinkError(null);
    openExternal(url).catch((error: unknown) => {
      console.warn('[settings] could not open the browser', error);
      setLinkError(t('about.browserError', { site: siteName(url) }));
    });
  };
  return (
    <>
      <h3>{t('about.title')}</h3>
      <p>
        {t('about.version', { version: APP_VERSION })}{' '}
        <button type="button" className="lq-link" onClick={openWhatsNew}>
          {t('about.whatsNew')}
        </button>
      </p>
      {AboutUpdates && (
        <Suspense fallback={null}>
          <AboutUpdates />
        </Suspense>
      )}
      <h3>{t('about.follow')}</h3>
      <p className="lq-hint">{t('about.news')}</p>
      <div className="lq-link-row">
        {FOLLOW.map(({ url, label }) => (
          <button key={url} type="button" onClick={() => visit(url)}>
            {t(label)}
          </button>
        ))}
      </div>
      {linkError && (
        <p className="lq-danger-text" role="alert">
          {linkError}
        </p>
      )}
      <details className="lq-license">
        <summary>{t('about.playbackLicense')}</summary>
        <pre>{playbackLicense}</pre>
      </details>
      <details className="lq-license">
        <summary>{t('about.transcriptionModelLicense')}</summary>
        <p>{t('about.modelCredit')}</p>
      </details>
    </>
  );
}
