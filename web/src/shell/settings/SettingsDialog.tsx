// The settings dialog: a sidebar with the search and the sections, and every section mounted at
// once (only the current one shows, so switching loses nothing). Each control saves on change.

import '../../styles/dialogs.css';
import { lazy, Suspense, useRef, useState, type ComponentType, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { i18n } from '../../i18n/localization';
import { Modal } from '../../ui/modal';
import type { DialogProps } from '../slots';
import { serviceSlots } from '../slots';
import { AboutSection } from './AboutSection';
import { ContactSection } from './ContactSection';
import { EditingSection } from './EditingSection';
import { FramesSection } from './FramesSection';
import { GeneralControls, ResetBlock } from './GeneralSection';
import { matchingSections, openedSection, SETTINGS_SECTIONS, shownSection, type SettingsSection } from './sections';

const TranscriptionSection = serviceSlots.transcriptionSettings ? lazy(serviceSlots.transcriptionSettings) : null;

/** The sections of this build: transcription only where its section is part of it. */
const SECTIONS = SETTINGS_SECTIONS.filter((id) => id !== 'transcription' || TranscriptionSection !== null);

const CONTENT: Record<Exclude<SettingsSection, 'general' | 'transcription'>, ComponentType> = {
  editing: EditingSection,
  frames: FramesSection,
  about: AboutSection,
  contact: ContactSection,
};

export interface SettingsDialogProps {
  initialSection: string | null;
  onClose(): void;
}

export function SettingsDialog({ initialSection, onClose }: SettingsDialogProps) {
  const { t } = useTranslation('settings');
  const opened = openedSection(initialSection);
  const [section, setSection] = useState<SettingsSection>(opened.section);
  const [query, setQuery] = useState('');
  const [busy, setBusy] = useState(false);
  const [resets, setResets] = useState(0);
  const search = useRef<HTMLInputElement>(null);

  const english = i18n.getFixedT('en', 'settings');
  const matches = matchingSections(query, SECTIONS, (id) => ({
    label: t(`sections.${id}.label`),
    keywords: t(`sections.${id}.keywords`),
    englishKeywords: english(`sections.${id}.keywords`),
  }));
  const shown = shownSection(section, matches);

  const choose = (id: SettingsSection) => {
    setSection(id);
    setQuery('');
  };

  const panel = (id: SettingsSection): ReactNode => {
    if (id === 'general') {
      return (
        <>
          <GeneralControls key={resets} />
          <ResetBlock show={opened.showReset} onBusy={setBusy} onReset={() => setResets((n) => n + 1)} />
        </>
      );
    }
    if (id === 'transcription') {
      return TranscriptionSection ? (
        <Suspense key={resets} fallback={null}>
          <TranscriptionSection />
        </Suspense>
      ) : null;
    }
    const Content = CONTENT[id];
    return <Content key={resets} />;
  };

  return (
    <Modal
      onClose={onClose}
      ariaLabel={t('sectionsLabel')}
      className="lq-settings"
      closeDisabled={busy}
      canDismissEscape={() => !(query !== '' && document.activeElement === search.current)}
    >
      <aside className="lq-settings-sidebar">
        <input
          ref={search}
          type="search"
          placeholder={t('searchPlaceholder')}
          aria-label={t('searchLabel')}
          value={query}
          disabled={busy}
          onChange={(event) => setQuery(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Escape' && query !== '') {
              event.preventDefault();
              setQuery('');
            }
          }}
        />
        <nav aria-label={t('sectionList')}>
          {matches.map((id) => (
            <button
              key={id}
              type="button"
              aria-current={id === shown ? 'page' : undefined}
              disabled={busy}
              data-section={id}
              onClick={() => choose(id)}
            >
              {t(`sections.${id}.label`)}
            </button>
          ))}
          {matches.length === 0 && <p className="lq-hint">{t('noMatches', { query: query.trim() })}</p>}
        </nav>
      </aside>
      <div className="lq-settings-main">
        <header className="lq-dialog-header">
          <div>
            <h2>{shown ? t(`sections.${shown}.label`) : t('title')}</h2>
            <p>{shown ? t(`sections.${shown}.description`) : t('subtitle')}</p>
          </div>
          <button type="button" onClick={onClose} disabled={busy} aria-label={t('common:close')}>
            ×
          </button>
        </header>
        {SECTIONS.map((id) => (
          <section key={id} className="lq-settings-section" data-section={id} hidden={id !== shown}>
            {panel(id)}
          </section>
        ))}
      </div>
    </Modal>
  );
}

export default function SettingsDialogSlot({ state, onClose }: DialogProps) {
  return <SettingsDialog initialSection={state.settings} onClose={onClose} />;
}
