// The What's new dialog: the release notes of every version up to the running one, newest first.

import '../../styles/dialogs.css';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Modal, useCloseOnAgentStart, useFocusOnMount } from '../../ui/modal';
import { PRODUCT_LINKS } from '../links';
import { openExternal } from '../openExternal';
import type { DialogProps } from '../slots';
import { APP_VERSION } from '../supportMail';
import { boldRuns, compareVersions, type Release } from './changelog';
import { loadReleases } from './whatsNew';

export interface WhatsNewModalProps {
  onClose(): void;
  /** Loaded from the changelog when not given. */
  releases?: Release[];
  currentVersion?: string;
}

function Bullet({ text }: { text: string }) {
  return (
    <li>
      {boldRuns(text).map((run, i) => (run.bold ? <strong key={i}>{run.text}</strong> : <span key={i}>{run.text}</span>))}
    </li>
  );
}

export function WhatsNewModal({ onClose, releases: given, currentVersion = APP_VERSION }: WhatsNewModalProps) {
  const { t } = useTranslation('app');
  const [loaded, setLoaded] = useState<Release[] | null>(given ?? null);
  const [linkError, setLinkError] = useState(false);
  const close = useRef<HTMLButtonElement>(null);
  useFocusOnMount(close);
  useCloseOnAgentStart(onClose);

  useEffect(() => {
    if (given) return;
    let live = true;
    loadReleases().then(
      (releases) => live && setLoaded(releases),
      (error: unknown) => {
        console.warn('[whats-new] could not load the release notes', error);
        if (live) setLoaded([]);
      },
    );
    return () => {
      live = false;
    };
  }, [given]);

  const shown = (given ?? loaded)?.filter((r) => compareVersions(r.version, currentVersion) <= 0) ?? null;
  const openChangelog = () => {
    setLinkError(false);
    openExternal(PRODUCT_LINKS.changelog).catch((error: unknown) => {
      console.warn('[whats-new] could not open the browser', error);
      setLinkError(true);
    });
  };

  return (
    <Modal onClose={onClose} ariaLabel={t('help.whatsNew')} className="lq-whats-new">
      <header className="lq-dialog-header">
        <div>
          <h2>{t('help.whatsNew')}</h2>
          <p>{t('help.whatsNewIntro')}</p>
        </div>
        <button ref={close} type="button" onClick={onClose}>
          {t('close')}
        </button>
      </header>
      <div className="lq-whats-new-list">
        {shown !== null && shown.length === 0 && <p>{t('help.noReleases')}</p>}
        {shown?.map((release) => (
          <section key={release.version} className="lq-release">
            <div className="lq-release-heading">
              <h3>{t('help.version', { version: release.version })}</h3>
              {compareVersions(release.version, currentVersion) === 0 && <span className="lq-chip">{t('help.installed')}</span>}
              {release.date && <span className="lq-release-date">{release.date}</span>}
            </div>
            {release.groups.map((group, i) => (
              <div key={i} className="lq-release-group">
                {group.title && <h4>{group.title}</h4>}
                <ul>
                  {group.items.map((item, j) => (
                    <Bullet key={j} text={item} />
                  ))}
                </ul>
              </div>
            ))}
          </section>
        ))}
      </div>
      <footer className="lq-dialog-footer">
        <button type="button" className="lq-link" onClick={openChangelog}>
          {t('help.fullChangelog')}
        </button>
        {linkError && (
          <span className="lq-danger-text" role="alert">
            {t('help.browserError', { site: PRODUCT_LINKS.changelog })}
          </span>
        )}
      </footer>
    </Modal>
  );
}

export default function WhatsNewDialog({ onClose }: DialogProps) {
  return <WhatsNewModal onClose={onClose} />;
}
