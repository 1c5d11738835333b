// Shortcuts: the global Record, Draw and Clear shortcuts as key caps, each with "Change" (one row
// captures at a time; while it does, every key press in the window is taken before anything else
// sees it) and "Reset" when it differs from its default.

import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { platformName } from '../core/platform';
import { sameHotkey, type RecorderHotkey } from '../recording/recorderPrefs';
import { Group } from '../recorderKit/controls';
import { setPrefs, type SectionProps } from './sectionProps';
import { isAudioOnly } from './settingsState';
import { capturePress, defaultHotkey, hotkeyParts, resetRow, SHORTCUT_ROWS, type CaptureOutcome, type ShortcutRow } from './shortcutCapture';

const ROW_NAMES: Record<ShortcutRow, string> = { recordHotkey: 'record', drawHotkey: 'draw', clearHotkey: 'clear' };

export function KeyCaps({ hotkey }: { hotkey: RecorderHotkey }) {
  const { t } = useTranslation('recorder');
  return (
    <span className="lq-keys">
      {hotkeyParts(hotkey).map((part, index) => (
        <kbd key={index}>{'word' in part ? t(`settingsCard.shortcuts.keys.${part.word}`) : part.key}</kbd>
      ))}
    </span>
  );
}

/** The shortcut as text: its parts joined by "+". */
export function useHotkeyText(): (hotkey: RecorderHotkey) => string {
  const { t } = useTranslation('recorder');
  return (hotkey) => hotkeyParts(hotkey).map((part) => ('word' in part ? t(`settingsCard.shortcuts.keys.${part.word}`) : part.key)).join('+');
}

export function ShortcutsSection({ state, send, onShortcutCapture }: SectionProps) {
  const { t } = useTranslation('recorder');
  const { prefs } = state;
  const rows = isAudioOnly(state) ? SHORTCUT_ROWS.slice(0, 1) : SHORTCUT_ROWS;
  const [capturing, setCapturing] = useState<ShortcutRow | null>(null);
  const [problem, setProblem] = useState<{ row: ShortcutRow; outcome: Extract<CaptureOutcome, { kind: 'error' }> } | null>(null);
  const latest = useRef({ prefs, rows });
  latest.current = { prefs, rows };
  const mac = platformName() === 'macos';

  const apply = (row: ShortcutRow, outcome: CaptureOutcome) => {
    if (outcome.kind === 'ignore') return;
    if (outcome.kind === 'cancel') {
      setCapturing(null);
      setProblem(null);
    } else if (outcome.kind === 'error') {
      setProblem({ row, outcome });
    } else {
      setCapturing(null);
      setProblem(null);
      if (!sameHotkey(outcome.hotkey, latest.current.prefs[row])) setPrefs(send, { [row]: outcome.hotkey });
    }
  };

  useEffect(() => {
    onShortcutCapture?.(capturing !== null);
    return () => onShortcutCapture?.(false);
  }, [capturing]);

  useEffect(() => {
    if (!capturing) return;
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      event.stopImmediatePropagation();
      apply(capturing, capturePress(event, capturing, latest.current.prefs, latest.current.rows, mac));
    };
    const onBlur = () => {
      setCapturing(null);
      setProblem(null);
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('blur', onBlur);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('blur', onBlur);
    };
  }, [capturing]);

  const errorText = (outcome: Extract<CaptureOutcome, { kind: 'error' }>) => {
    if (outcome.error === 'alreadyUsed') {
      return t('settingsCard.shortcuts.errors.alreadyUsed', { label: t(`settingsCard.shortcuts.${ROW_NAMES[outcome.row!]}.label`) });
    }
    if (outcome.error === 'holdModifier' && mac) return t('settingsCard.shortcuts.errors.holdModifierMac');
    return t(`settingsCard.shortcuts.errors.${outcome.error}`);
  };

  return (
    <Group>
      {rows.map((row) => {
        const name = ROW_NAMES[row];
        const active = capturing === row;
        return (
          <div key={row} className="lq-shortcut-row rs-shortcut" data-row={name} data-capturing={active ? '' : undefined}>
            <div>
              <span className="lq-setting-label">{t(`settingsCard.shortcuts.${name}.label`)}</span>
              <p className="lq-hint">{active ? t('settingsCard.shortcuts.pressNow') : t(`settingsCard.shortcuts.${name}.hint`)}</p>
              {problem?.row === row && (
                <p className="lq-danger-text" role="alert">
                  {errorText(problem.outcome)}
                </p>
              )}
            </div>
            <KeyCaps hotkey={prefs[row]} />
            <button
              type="button"
              disabled={active}
              onClick={() => {
                setProblem(null);
                setCapturing(row);
              }}
            >
              {active ? t('settingsCard.shortcuts.pressKeys') : t('settingsCard.shortcuts.change')}
            </button>
            {!sameHotkey(prefs[row], defaultHotkey(row)) && (
              <button type="button" onClick={() => apply(row, resetRow(row, prefs, rows))}>
                {t('settingsCard.shortcuts.reset')}
              </button>
            )}
          </div>
        );
      })}
    </Group>
  );
}
