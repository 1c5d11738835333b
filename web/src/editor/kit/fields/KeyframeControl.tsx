// The keyframe control of a field: previous and next keyframe, the diamond that adds or removes the
// keyframe at the playhead, and the field's reset.

import { useTranslation } from 'react-i18next';

export interface KeyframeState {
  state: 'none' | 'on' | 'off';
  disabled: boolean;
  onToggle(): void;
  onPrev?: () => void;
  onNext?: () => void;
}

export interface ResetAction {
  disabled: boolean;
  title: string;
  onReset(): void;
}

export function ResetButton({ label, reset, disabled }: { label: string; reset: ResetAction; disabled?: boolean }) {
  const { t } = useTranslation('editor');
  return (
    <button
      type="button"
      className="inspectorReset"
      aria-label={t('inspector.reset', { label })}
      title={reset.title}
      disabled={disabled ?? reset.disabled}
      // The focus stays where it was.
      onMouseDown={(event) => event.preventDefault()}
      onClick={() => reset.onReset()}
    >
      ↺
    </button>
  );
}

export function KeyframeControl({ control, label, reset }: { control: KeyframeState; label: string; reset?: ResetAction }) {
  const { t } = useTranslation('editor');
  const on = control.state === 'on';
  const title = control.disabled
    ? t('inspector.keyframe.outside')
    : t(on ? 'inspector.keyframe.removeTitle' : 'inspector.keyframe.addTitle', { label });
  return (
    <span className="inspectorKeyframe" role="group" data-state={control.state}>
      {control.state !== 'none' && (
        <button type="button" className="inspectorKeyframe__step" aria-label={t('inspector.keyframe.previous', { label })} disabled={!control.onPrev} onClick={() => control.onPrev?.()}>
          ‹
        </button>
      )}
      <button
        type="button"
        className="inspectorKeyframe__diamond"
        aria-pressed={on}
        aria-label={t(on ? 'inspector.keyframe.remove' : 'inspector.keyframe.add', { label })}
        title={title}
        disabled={control.disabled}
        onClick={() => control.onToggle()}
      >
        ◆
      </button>
      {control.state !== 'none' && (
        <button type="button" className="inspectorKeyframe__step" aria-label={t('inspector.keyframe.next', { label })} disabled={!control.onNext} onClick={() => control.onNext?.()}>
          ›
        </button>
      )}
      {reset && <ResetButton label={label} reset={reset} />}
    </span>
  );
}
