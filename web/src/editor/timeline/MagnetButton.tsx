// The magnet button: pressed while the magnetic timeline is on, pinging while a magnet pull glides,
// and the tip that explains a gap closing by itself on the first three pulls, until the user has
// clicked the magnet once.

import { useEffect, useState, useSyncExternalStore } from 'react';
import { magnetTipPrefs } from '../../prefs/preferences';
import { magnetPullState } from './magnetPull';
import { useRememberedTranslation } from '../../i18n/rememberedTexts';
import { MagnetIcon } from '../../ui/icons';

export const TIP_MS = 5000;
export const TIP_SHOWINGS = 3;

const subscribeHolds = (listener: () => void) => {
  const state = magnetPullState();
  state.activeListeners.add(listener);
  return () => state.activeListeners.delete(listener);
};

export function MagnetButton(props: { on: boolean; onPress(): void }) {
  const { t } = useRememberedTranslation('editor');
  const pulling = useSyncExternalStore(subscribeHolds, () => magnetPullState().activeHolds > 0);
  const [tip, setTip] = useState(false);

  useEffect(() => {
    const state = magnetPullState();
    const onPull = () => {
      const prefs = magnetTipPrefs.load();
      if (prefs.learned || prefs.shown >= TIP_SHOWINGS) return;
      magnetTipPrefs.save({ ...prefs, shown: prefs.shown + 1 });
      setTip(true);
    };
    state.pullListeners.add(onPull);
    return () => {
      state.pullListeners.delete(onPull);
    };
  }, []);
  useEffect(() => {
    if (!tip) return;
    const timer = setTimeout(() => setTip(false), TIP_MS);
    return () => clearTimeout(timer);
  }, [tip]);

  return (
    <span className="timelineMagnet">
      <button
        type="button"
        className="lq-icon-button timelineToolButton"
        title={t(props.on ? 'timeline.magnetOn' : 'timeline.magnetOff')}
        aria-label={t('timeline.magnet')}
        aria-pressed={props.on}
        data-active={props.on || undefined}
        data-pulling={pulling || undefined}
        onClick={(event) => {
          if (event.detail > 0) event.currentTarget.blur();
          magnetTipPrefs.save({ ...magnetTipPrefs.load(), learned: true });
          setTip(false);
          props.onPress();
        }}
      >
        <span className="timelineToolIcon" aria-hidden="true">
          <MagnetIcon />
        </span>
      </button>
      {tip && (
        <span className="timelineMagnetTip" role="status">
          {t('timeline.magnetTip')}
          <button type="button" className="timelineMagnetTipClose" aria-label={t('timeline.closeTip')} onClick={() => setTip(false)}>
            ×
          </button>
        </span>
      )}
    </span>
  );
}
