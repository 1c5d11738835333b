// The recording settings card: a modal dialog with the section tabs beside it, the section's title
// and explanation, its body, and a footer with the encoder status, "Reset to defaults" and "Done".
// A pure view of the state the recorder bar sends: every change goes back as an action.

import '../styles/dialogs.css';
import './recorderSettings.css';
import { useEffect, useRef, type ComponentType, type KeyboardEvent, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { startDragging } from '../core/window';
import { encoderLabel } from '../recording/encoderChoice';
import { defaultRecorderPrefs, type RecorderPrefs } from '../recording/recorderPrefs';
import { Modal } from '../ui/modal';
import { AudioSection } from './AudioSection';
import { CameraSection } from './CameraSection';
import { DrawingSection } from './DrawingSection';
import { FileSection } from './FileSection';
import { GeneralSection } from './GeneralSection';
import type { SectionProps } from './sectionProps';
import { AUDIO_RESET_FIELDS, isAudioOnly, offeredSections, shownSection } from './settingsState';
import type { SettingsSectionId } from '../recorderKit/settingsSections';
import { ShortcutsSection } from './ShortcutsSection';
import { VideoSection } from './VideoSection';

const SECTIONS: Record<SettingsSectionId, ComponentType<SectionProps>> = {
  general: GeneralSection,
  drawing: DrawingSection,
  video: VideoSection,
  camera: CameraSection,
  audio: AudioSection,
  file: FileSection,
  shortcuts: ShortcutsSection,
};

const ICONS: Record<SettingsSectionId, string> = {
  general: 'M12 8a4 4 0 1 0 0 8 4 4 0 0 0 0-8zM4 12h2m12 0h2M12 4v2m0 12v2',
  drawing: 'M4 20l4-1 10-10-3-3L5 16l-1 4z',
  video: 'M3 7h12v10H3zM15 10l6-3v10l-6-3',
  camera: 'M4 8h4l2-2h4l2 2h4v11H4zM12 16a3 3 0 1 0 0-6 3 3 0 0 0 0 6z',
  audio: 'M12 4a3 3 0 0 0-3 3v5a3 3 0 0 0 6 0V7a3 3 0 0 0-3-3zM6 12a6 6 0 0 0 12 0M12 18v3',
  file: 'M6 3h8l4 4v14H6zM14 3v4h4',
  shortcuts: 'M3 7h18v10H3zM7 11h2m2 0h2m2 0h2M8 14h8',
};

/** Saved file names joined in the language's "and" form. */
function savedNames(paths: string[], language: string): string {
  const names = paths.map((p) => p.slice(Math.max(p.lastIndexOf('/'), p.lastIndexOf('\\')) + 1));
  return new Intl.ListFormat(language, { type: 'conjunction' }).format(names);
}

export interface RecorderSettingsCardProps extends SectionProps {
  /** Inside the settings window the dialog fills the whole (margin-less) window. */
  windowed: boolean;
  closeRef?: RefObject<HTMLButtonElement | null>;
}

export function RecorderSettingsCard({ state, levels, send, windowed, closeRef }: RecorderSettingsCardProps) {
  const { t, i18n } = useTranslation('recorder');
  const offered = offeredSections(state);
  const section = shownSection(state);
  const audioOnly = isAudioOnly(state);
  const body = useRef<HTMLDivElement>(null);
  const tabs = useRef<Partial<Record<SettingsSectionId, HTMLButtonElement | null>>>({});
  const close = () => send({ action: 'close' });
  const capturing = useRef(false);
  const Section = SECTIONS[section];

  useEffect(() => {
    body.current?.scrollTo?.({ top: 0 });
  }, [section]);

  const drag = (event: { button: number; target: EventTarget }) => {
    if (!windowed || event.button !== 0 || (event.target as HTMLElement).closest('button')) return;
    void startDragging().catch(() => undefined);
  };

  const onTabKey = (event: KeyboardEvent<HTMLButtonElement>) => {
    const index = offered.indexOf(section);
    const next =
      event.key === 'ArrowDown' ? offered[(index + 1) % offered.length]
      : event.key === 'ArrowUp' ? offered[(index - 1 + offered.length) % offered.length]
      : event.key === 'Home' ? offered[0]
      : event.key === 'End' ? offered[offered.length - 1]
      : undefined;
    if (!next) return;
    event.preventDefault();
    send({ action: 'section', value: next });
    tabs.current[next]?.focus();
  };

  const reset = () => {
    const defaults = defaultRecorderPrefs();
    if (!audioOnly) {
      send({ action: 'prefs', value: defaults });
      return;
    }
    const value: Partial<RecorderPrefs> = { desktopAudio: false };
    for (const key of AUDIO_RESET_FIELDS) (value as Record<string, unknown>)[key] = defaults[key];
    send({ action: 'prefs', value });
  };

  const status = (): string => {
    if (audioOnly) return t('settingsCard.footer.audio');
    const { pipeline } = state;
    if (pipeline.status === 'probing') return t('settingsCard.footer.testing');
    if (pipeline.status === 'ready' && pipeline.pipeline) {
      if (state.isBoth && state.prefs.cameraOutput === 'separate' && state.screenPick && state.cameraPick) {
        return t('settingsCard.footer.perFile', { screen: encoderLabel(state.screenPick), camera: encoderLabel(state.cameraPick) });
      }
      return encoderLabel(pipeline.pipeline);
    }
    if (pipeline.status === 'failed') {
      const known = ['noWorkingEncoder', 'noEncoderForCamera', 'noEncoderForDisplay'];
      return pipeline.message && known.includes(pipeline.message) ? t(`settingsCard.footer.${pipeline.message}`) : (pipeline.message ?? '');
    }
    return '';
  };

  const problem = state.error ?? state.warning;
  return (
    <Modal
      onClose={close}
      ariaLabel={t('settingsCard.title')}
      className="rs-card"
      overlayClassName={windowed ? 'rs-window-overlay' : undefined}
      canDismissEscape={() => !capturing.current}
    >
      <aside className="rs-sidebar">
        <div className="rs-name" onPointerDown={drag}>
          {t('settingsCard.title')}
        </div>
        <div role="tablist" aria-orientation="vertical" aria-label={t('settingsCard.title')}>
          {offered.map((id) => (
            <button
              key={id}
              ref={(el) => {
                tabs.current[id] = el;
              }}
              type="button"
              role="tab"
              data-section={id}
              aria-selected={id === section}
              tabIndex={id === section ? 0 : -1}
              onClick={() => id !== section && send({ action: 'section', value: id })}
              onKeyDown={onTabKey}
            >
              <svg viewBox="0 0 24 24" width="18" height="18" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.5">
                <path d={ICONS[id]} />
              </svg>
              {t(`settingsCard.sections.${id}.label`)}
            </button>
          ))}
        </div>
      </aside>
      <div className="rs-main">
        <header className="lq-dialog-header rs-header" onPointerDown={drag}>
          <div>
            <h2>{t(`settingsCard.sections.${section}.label`)}</h2>
            <p>{t(audioOnly && section === 'general' ? 'settingsCard.sections.general.audioExplanation' : `settingsCard.sections.${section}.explanation`)}</p>
          </div>
          <button ref={closeRef} type="button" className="rs-close" aria-label={t('settingsCard.close')} title={t('settingsCard.close')} onClick={close}>
            ×
          </button>
        </header>
        <div ref={body} className="rs-body" data-section={section}>
          {state.loadError && <p className="lq-danger-text">{state.loadError}</p>}
          <Section state={state} levels={levels} send={send} onShortcutCapture={(active) => (capturing.current = active)} />
          {problem && (
            <p className="lq-danger-text rs-problem" role="alert">
              {problem}
            </p>
          )}
          {!state.error && state.saved.length > 0 && (
            <p className="lq-success-text" title={state.saved.join('\n')}>
              {t('settingsCard.saved', { names: savedNames(state.saved, i18n.language) })}
            </p>
          )}
        </div>
        <footer className="lq-dialog-footer rs-footer">
          <span className="rs-status">{status()}</span>
          <button type="button" title={t('settingsCard.resetTitle')} disabled={state.busy} onClick={reset}>
            {t('settingsCard.reset')}
          </button>
          <button type="button" className="lq-primary" onClick={close}>
            {t('settingsCard.done')}
          </button>
        </footer>
      </div>
    </Modal>
  );
}
