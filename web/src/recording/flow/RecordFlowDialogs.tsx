// The record flow's two dialogs: the picker ("What would you like to record?") with one card per
// mode, and the access card that checks, explains and lets the user fix or leave out the inputs a
// take needs before it goes on.

import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { RecordingMode } from '../../shell/slots';
import { Modal, useCloseOnAgentStart } from '../../ui/modal';
import { type AccessState, recordingAccess } from '../recorderCore';
import { openPrivacySettings } from '../recorderInputs';
import {
  type FlowAccess,
  type InputNeeds,
  type PermissionSetup,
  RECORD_MODES,
  backToPicker,
  closeRecordFlow,
  confirmMode,
  continueFromAccess,
  updatePermissionSetup,
} from './recordFlow';
import './recordFlow.css';

const MODE_KEY: Record<RecordingMode, string> = {
  screen: 'screen',
  'screen-camera': 'screenCamera',
  camera: 'camera',
  audio: 'audio',
};

export function RecordPicker({ initial }: { initial: RecordingMode | null }) {
  const { t } = useTranslation('recorder');
  const [selected, setSelected] = useState<RecordingMode>(initial ?? 'screen');
  useCloseOnAgentStart(closeRecordFlow);
  return (
    <Modal onClose={closeRecordFlow} ariaLabel={t('flow.pickerTitle')} className="lq-record-picker">
      <header className="lq-dialog-header">
        <div>
          <p className="lq-record-eyebrow">{t('flow.pickerEyebrow')}</p>
          <h2>{t('flow.pickerTitle')}</h2>
          <p>{t('flow.pickerLead')}</p>
        </div>
        <button type="button" className="lq-dialog-close" aria-label={t('flow.close')} title={t('flow.close')} onClick={closeRecordFlow}>
          ×
        </button>
      </header>
      <div className="lq-record-modes" role="radiogroup" aria-label={t('flow.pickerTitle')}>
        {RECORD_MODES.map((mode) => (
          <button
            key={mode}
            type="button"
            role="radio"
            aria-checked={selected === mode}
            data-mode={mode}
            className="lq-record-mode"
            onClick={() => setSelected(mode)}
            onDoubleClick={() => confirmMode(mode)}
          >
            <span className={`lq-record-mode__art lq-record-mode__art--${mode}`} aria-hidden="true" />
            <strong>{t(`flow.modes.${MODE_KEY[mode]}.title`)}</strong>
            <span>{t(`flow.modes.${MODE_KEY[mode]}.text`)}</span>
          </button>
        ))}
      </div>
      <footer className="lq-record-footer">
        <p>
          <strong>{t('flow.privateTitle')}</strong> {t('flow.privateText')}
        </p>
        <button type="button" onClick={closeRecordFlow}>
          {t('actions.cancel')}
        </button>
        <button type="button" className="lq-primary" data-action="continue" onClick={() => confirmMode(selected)}>
          {t('flow.continue')}
        </button>
      </footer>
    </Modal>
  );
}

type Input = 'microphone' | 'camera';
const usable = (access: AccessState | null) => access === 'allowed' || access === 'unmanaged';

function statusKey(access: AccessState | null, leftOut: boolean): string {
  if (leftOut) return 'leftOut';
  if (usable(access)) return 'allowed';
  if (access === 'prompt') return 'prompt';
  if (access === 'systemBlocked') return 'systemBlocked';
  if (access === 'unavailable' || access === null) return 'unconfirmed';
  return 'off';
}

export function AccessCard({ setup }: { setup: PermissionSetup }) {
  const { t, i18n } = useTranslation('recorder');
  const [included, setIncluded] = useState<InputNeeds>({ ...setup.needs });
  const [checking, setChecking] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const busy = useRef(false);
  const latest = useRef(setup);
  latest.current = setup;

  const check = useCallback(async (prompt: boolean, only: InputNeeds): Promise<FlowAccess | null> => {
    if (busy.current) return null;
    busy.current = true;
    setChecking(true);
    try {
      const access = await recordingAccess(only.microphone, only.camera, prompt);
      setProblem(null);
      updatePermissionSetup({ ...latest.current, access: { ...latest.current.access, ...dropNulls(access) }, error: null });
      return access;
    } catch {
      setProblem(t('flow.access.checkFailed'));
      return null;
    } finally {
      busy.current = false;
      setChecking(false);
    }
  }, [t]);

  useEffect(() => {
    const onFocus = () => void check(false, setup.needs);
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [check, setup.needs]);

  const back = () => {
    if (!busy.current) backToPicker();
  };
  useCloseOnAgentStart(closeRecordFlow);

  const inputs = (['microphone', 'camera'] as const).filter((input) => setup.needs[input]);
  const mayLeaveOut = (input: Input) => input === 'microphone' || setup.mode === 'screen-camera';
  const refusedForGood = inputs.some((input) => included[input] && !usable(setup.access[input]) && setup.access[input] !== 'prompt');
  const leftOut = inputs.filter((input) => !included[input]).map((input) => t(`flow.access.${input}Name`));
  const continueLabel =
    leftOut.length === 0
      ? t('flow.continue')
      : t('flow.access.continueWithout', { inputs: new Intl.ListFormat(i18n.language, { type: 'conjunction' }).format(leftOut) });

  const go = async () => {
    const asked = { microphone: included.microphone, camera: included.camera };
    const granted = asked.microphone || asked.camera ? await check(true, asked) : { microphone: null, camera: null };
    if (!granted) return;
    const ready = inputs.every((input) => !included[input] || usable(granted[input]));
    if (ready) continueFromAccess(latest.current, included, granted);
  };

  return (
    <Modal onClose={back} ariaLabel={t('flow.access.title')} className="lq-record-access" closeDisabled={checking}>
      <header className="lq-dialog-header">
        <div>
          <p className="lq-record-eyebrow">{t('flow.access.eyebrow')}</p>
          <h2>{t('flow.access.title')}</h2>
          <p>{t('flow.access.lead')}</p>
        </div>
        <button type="button" className="lq-dialog-close" aria-label={t('flow.close')} onClick={back}>
          ×
        </button>
      </header>
      {inputs.map((input) => {
        const key = statusKey(setup.access[input], !included[input]);
        const fixable = included[input] && !usable(setup.access[input]) && setup.access[input] !== 'prompt';
        return (
          <section key={input} className="lq-record-access__input" data-input={input} data-status={key}>
            <h3>{t(`flow.access.${input}Title`)}</h3>
            <p>{t(`flow.access.${input}Text`)}</p>
            {mayLeaveOut(input) && (
              <label>
                <input
                  type="checkbox"
                  checked={included[input]}
                  onChange={(event) => setIncluded((now) => ({ ...now, [input]: event.target.checked }))}
                />
                {t('flow.access.include', { input: t(`flow.access.${input}Name`) })}
              </label>
            )}
            <p className="lq-record-access__status">{t(`flow.access.status.${key}`)}</p>
            {fixable && (
              <button
                type="button"
                onClick={() =>
                  void openPrivacySettings(input).catch(() => setProblem(t('flow.access.settingsFailed')))
                }
              >
                {t(`flow.access.open${input === 'microphone' ? 'Microphone' : 'Camera'}Settings`)}
              </button>
            )}
          </section>
        );
      })}
      {(problem ?? setup.error) && (
        <p className="lq-record-access__error" role="alert">
          {problem ?? setup.error}
        </p>
      )}
      <footer className="lq-record-footer">
        <button type="button" onClick={back} disabled={checking}>
          {t('flow.access.back')}
        </button>
        <button type="button" onClick={() => void check(false, setup.needs)} disabled={checking}>
          {t('flow.access.checkAgain')}
        </button>
        <button type="button" className="lq-primary" data-action="continue" disabled={checking || refusedForGood} onClick={() => void go()}>
          {checking ? t('flow.access.checking') : continueLabel}
        </button>
      </footer>
    </Modal>
  );
}

function dropNulls(access: FlowAccess): Partial<FlowAccess> {
  const out: Partial<FlowAccess> = {};
  if (access.microphone !== null) out.microphone = access.microphone;
  if (access.camera !== null) out.camera = access.camera;
  return out;
}
