// Drawing: whether drawing is offered during screen takes, and whether drawings fade or stay.

import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Group, Hint, Segmented, Slider, Switch } from '../recorderKit/controls';
import { setPrefs, type SectionProps } from './sectionProps';

export function DrawingSection({ state, send }: SectionProps) {
  const { t } = useTranslation('recorder');
  const { prefs } = state;
  const [typed, setTyped] = useState<string | null>(null);
  const [dragged, setDragged] = useState<number | null>(null);
  const fade = prefs.drawingFadeSeconds;
  const commitTyped = () => {
    if (typed === null) return;
    const value = Number(typed);
    setTyped(null);
    if (Number.isFinite(value) && value >= 0.1 && value !== fade) setPrefs(send, { drawingFadeSeconds: value });
  };
  return (
    <Group>
      <Switch label={t('settingsCard.drawing.enable')} checked={prefs.drawingEnabled} onChange={(drawingEnabled) => setPrefs(send, { drawingEnabled })} />
      {prefs.drawingEnabled && (
        <>
          <Segmented
            label={t('settingsCard.drawing.drawings')}
            value={prefs.keepDrawings ? 'keep' : 'fade'}
            options={[
              { value: 'fade', label: t('settingsCard.drawing.fade') },
              { value: 'keep', label: t('settingsCard.drawing.keep') },
            ]}
            onChange={(choice) => setPrefs(send, { keepDrawings: choice === 'keep' })}
          />
          {prefs.keepDrawings ? (
            <Hint>{t('settingsCard.drawing.keepHint')}</Hint>
          ) : (
            <>
              <Slider
                label={t('settingsCard.drawing.fadeAfter')}
                value={dragged ?? Math.min(60, fade)}
                min={0.1}
                max={60}
                step={0.1}
                shown={t('settingsCard.drawing.seconds', { seconds: dragged ?? fade })}
                onInput={setDragged}
                onCommit={(value) => {
                  setDragged(null);
                  if (value !== fade) setPrefs(send, { drawingFadeSeconds: value });
                }}
              />
              <input
                type="number"
                min={0.1}
                step={0.1}
                aria-label={t('settingsCard.drawing.fadeAfter')}
                value={typed ?? String(fade)}
                onChange={(event) => setTyped(event.target.value)}
                onBlur={commitTyped}
                onKeyDown={(event) => event.key === 'Enter' && commitTyped()}
              />
              <Hint>{t('settingsCard.drawing.fadeHint', { seconds: fade })}</Hint>
            </>
          )}
        </>
      )}
    </Group>
  );
}
