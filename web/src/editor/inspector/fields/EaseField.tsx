// The ease of a move: a choice of the four eases, the recommended one marked.

import { useTranslation } from 'react-i18next';
import type { Ease } from '../../../project/model/clipLook';

export const EASES: readonly Ease[] = ['linear', 'easeIn', 'easeOut', 'easeInOut'];

export interface EaseFieldProps {
  id: string;
  label: string;
  value: Ease | 'mixed';
  recommended: Ease;
  onCommit?: (ease: Ease) => void;
}

export function EaseField({ id, label, value, recommended, onCommit }: EaseFieldProps) {
  const { t } = useTranslation('editor');
  const name = (ease: Ease) => (ease === recommended ? t('inspector.ease.recommendedName', { value: t(`inspector.ease.${ease}`) }) : t(`inspector.ease.${ease}`));
  return (
    <div className="inspectorField inspectorEase">
      <label htmlFor={id} className="inspectorField__label">
        {label}
      </label>
      <select id={id} value={value} disabled={!onCommit} onChange={(event) => onCommit?.(event.currentTarget.value as Ease)}>
        {value === 'mixed' && (
          <option value="mixed" disabled>
            {t('inspector.ease.mixed')}
          </option>
        )}
        {EASES.map((ease) => (
          <option key={ease} value={ease}>
            {name(ease)}
          </option>
        ))}
      </select>
    </div>
  );
}
