// The shared pieces of the record dialogs and the recorder bar: the action buttons by phase (with
// the discard question), the close rule, the microphone and computer-sound choices, a labelled
// choice field with an optional level meter and a labelled switch.

import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { chooseDevice, type TakePhase } from './quickRecording';
import type { AudioDeviceEntry } from './recorderInputs';
import type { RecorderPrefs } from './recorderPrefs';
import './recordDialogPieces.css';

/** Whether a dialog may close in this phase: only while choosing or counting down. */
export const dialogMayClose = (phase: TakePhase) => phase.kind === 'setup' || phase.kind === 'countdown';

/** Every way of closing a record dialog: a countdown is cancelled first; a running take keeps it open. */
export function closeRecordDialog(phase: TakePhase, cancelCountdown: () => void, close: () => void): void {
  if (!dialogMayClose(phase)) return;
  if (phase.kind === 'countdown') cancelCountdown();
  close();
}

export interface RecordActionsProps {
  phase: TakePhase;
  canRecord: boolean;
  /** The dialog's record title, the Record button's tooltip. */
  recordTitle: string;
  onRecord(): void;
  onCancel(): void;
  onStop(): void;
  onDiscard(): void;
}

export function RecordActions({ phase, canRecord, recordTitle, onRecord, onCancel, onStop, onDiscard }: RecordActionsProps) {
  const { t } = useTranslation('recorder');
  const [asking, setAsking] = useState(false);
  if (phase.kind === 'recording' || phase.kind === 'stopping') {
    const stopping = phase.kind === 'stopping';
    const stopLabel = stopping ? t(phase.discard ? 'actions.discarding' : 'actions.saving') : t('actions.stop');
    return (
      <div className="lq-record-actions">
        {asking && !stopping ? (
          <div className="lq-record-confirm" role="alertdialog" aria-label={t('actions.discardConfirm')}>
            <span>{t('actions.discardConfirm')}</span>
            {/* Keeping the take is the safe answer, so it has the focus. */}
            <button type="button" autoFocus onClick={() => setAsking(false)}>
              {t('actions.keepRecording')}
            </button>
            <button
              type="button"
              className="lq-danger"
              title={t('actions.discardTooltip')}
              onClick={() => {
                setAsking(false);
                onDiscard();
              }}
            >
              {t('actions.discard')}
            </button>
          </div>
        ) : (
          <button type="button" disabled={stopping} onClick={() => setAsking(true)}>
            {t('actions.discard')}
          </button>
        )}
        <button type="button" className="lq-primary" data-action="stop" disabled={stopping} onClick={onStop}>
          {stopLabel}
        </button>
      </div>
    );
  }
  return (
    <div className="lq-record-actions">
      <button type="button" disabled={phase.kind === 'starting'} onClick={onCancel}>
        {t('actions.cancel')}
      </button>
      <button
        type="button"
        className="lq-primary lq-record-button"
        data-action="record"
        title={recordTitle}
        disabled={!canRecord || phase.kind !== 'setup'}
        onClick={onRecord}
      >
        <span className="lq-record-dot" aria-hidden="true" />
        {phase.kind === 'setup' ? t('actions.record') : t('actions.starting')}
      </button>
    </div>
  );
}

export interface ChoiceFieldProps {
  label: string;
  value: string;
  options: readonly { value: string; label: string }[];
  onChange(value: string): void;
  /** A level from 0 to 1 under the field; absent for no meter. */
  level?: number | null;
  disabled?: boolean;
  name?: string;
}

export function ChoiceField({ label, value, options, onChange, level, disabled, name }: ChoiceFieldProps) {
  return (
    <label className="lq-record-field">
      <span className="lq-record-field__label">{label}</span>
      <select name={name} value={value} disabled={disabled} onChange={(event) => onChange(event.target.value)}>
        {options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
      {level !== undefined && (
        <span className="lq-record-meter" aria-hidden="true">
          <span style={{ width: `${Math.round(Math.min(1, Math.max(0, level ?? 0)) * 100)}%` }} />
        </span>
      )}
    </label>
  );
}

export function SwitchField({ label, tooltip, checked, onChange, disabled }: {
  label: string;
  tooltip?: string;
  checked: boolean;
  onChange(checked: boolean): void;
  disabled?: boolean;
}): ReactNode {
  return (
    <label className="lq-record-switch" title={tooltip}>
      <input type="checkbox" role="switch" checked={checked} disabled={disabled} onChange={(event) => onChange(event.target.checked)} />
      <span>{label}</span>
    </label>
  );
}

const OFF = '';

function deviceOptions(list: readonly AudioDeviceEntry[], offLabel: string, suffix: string) {
  return [{ value: OFF, label: offLabel }, ...list.map((d) => ({ value: d.id, label: d.isDefault ? `${d.name}${suffix}` : d.name }))];
}

/** The microphone choice: off, or one of the listed microphones. */
export function MicrophoneChoice({ prefs, mics, onChange, level, disabled }: {
  prefs: Pick<RecorderPrefs, 'mic' | 'micDeviceId'>;
  mics: readonly AudioDeviceEntry[];
  onChange(patch: Partial<RecorderPrefs>): void;
  level?: number | null;
  disabled?: boolean;
}) {
  const { t } = useTranslation('recorder');
  const offLabel = mics.length === 0 ? t('devices.noMicrophoneFound') : t('devices.noMicrophone');
  const chosen = prefs.mic ? chooseDevice(mics, prefs.micDeviceId) : undefined;
  return (
    <ChoiceField
      name="microphone"
      label={t('devices.microphone')}
      value={chosen?.id ?? OFF}
      options={deviceOptions(mics, offLabel, t('devices.defaultSuffix'))}
      level={level}
      disabled={disabled}
      onChange={(id) => {
        const device = mics.find((d) => d.id === id);
        if (!device) onChange({ mic: false });
        else onChange({ mic: true, micDeviceId: device.id, micLabel: device.name, micWebDeviceId: null });
      }}
    />
  );
}

/** The computer-sound choice: off, or one of the outputs whose sound can be recorded. */
export function ComputerSoundChoice({ prefs, outputs, onChange, level, disabled }: {
  prefs: Pick<RecorderPrefs, 'desktopAudio' | 'desktopDeviceId'>;
  outputs: readonly AudioDeviceEntry[];
  onChange(patch: Partial<RecorderPrefs>): void;
  level?: number | null;
  disabled?: boolean;
}) {
  const { t } = useTranslation('recorder');
  const offLabel = outputs.length === 0 ? t('devices.noSpeakers') : t('devices.computerSoundOff');
  const chosen = prefs.desktopAudio ? chooseDevice(outputs, prefs.desktopDeviceId) : undefined;
  return (
    <ChoiceField
      name="computer-sound"
      label={t('devices.computerSound')}
      value={chosen?.id ?? OFF}
      options={deviceOptions(outputs, offLabel, t('devices.defaultSuffix'))}
      level={level}
      disabled={disabled}
      onChange={(id) => {
        const device = outputs.find((d) => d.id === id);
        if (!device) onChange({ desktopAudio: false });
        else onChange({ desktopAudio: true, desktopDeviceId: device.id });
      }}
    />
  );
}
