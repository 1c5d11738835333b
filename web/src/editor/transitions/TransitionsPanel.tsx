// The "Transitions" left view: the fades and picture transitions as tiles; pressing one and dragging
// it between two touching clips on the timeline adds it there.

import { useTranslation } from 'react-i18next';
import { TRANSITION_DEFAULT_SECONDS } from '../../project/model/transitions';
import type { PaneProps } from '../workspace/paneProps';
import { transitionDropTargetAt, type DroppedTransition } from '../workspace/dropTargets';
import { startLabelDrag } from '../workspace/labelDrag';
import { useWorkspace } from '../workspace/useWorkspace';
import '../kit/textPanel.css';
import './transitionsPanel.css';

const GROUPS: readonly { id: 'blend' | 'motion'; kinds: readonly DroppedTransition[] }[] = [
  { id: 'blend', kinds: ['fade', 'dissolve', 'blur', 'lightLeak'] },
  { id: 'motion', kinds: ['push', 'wipe', 'zoom', 'whip'] },
];

/** A fade to black is 2 s long, as a picture transition of the same family. */
const secondsOf = (kind: DroppedTransition) => (kind === 'fade' ? 2 : TRANSITION_DEFAULT_SECONDS[kind]);

export function TransitionsPanel(_: PaneProps) {
  const { t } = useTranslation('editor');
  const ws = useWorkspace();
  const disabled = ws.busy || ws.addingMedia || !ws.transitions;
  return (
    <section className="editorPanel transitionsPanel" aria-label={t('layout.panelLabel', { label: t('transitionsPanel.title') })}>
      <header className="lq-panel-header panelHeader">
        <h2 className="panelHeader__title">{t('transitionsPanel.title')}</h2>
      </header>
      <div className="textPanel__body">
        <p className="lq-hint">{t('transitionsPanel.intro')}</p>
        {GROUPS.map((group) => (
          <section key={group.id} aria-label={t(`transitionsPanel.groups.${group.id}`)}>
            <h3 className="textPanel__heading">{t(`transitionsPanel.groups.${group.id}`)}</h3>
            <div className="transitionsPanel__list">
              {group.kinds.map((kind) => {
                const name = t(`transitionsPanel.kinds.${kind}.name`);
                const purpose = t(`transitionsPanel.kinds.${kind}.purpose`);
                return (
                  <button
                    key={kind}
                    type="button"
                    className="textPanel__tile transitionsPanel__tile"
                    data-transition-tile={kind}
                    disabled={disabled}
                    aria-label={t('transitionsPanel.tileLabel', { name, purpose, dropTarget: t('transitionsPanel.dropTarget') })}
                    title={t('transitionsPanel.tileTitle')}
                    onPointerDown={(event) => startLabelDrag(event, name, kind, transitionDropTargetAt)}
                  >
                    <span className="textPanel__sample">{name}</span>
                    <span className="textPanel__tileLabel">
                      {t('transitionsPanel.tileLine', { duration: secondsOf(kind) })}
                      {t(`transitionsPanel.kinds.${kind}.character`)}
                    </span>
                    <span className="transitionsPanel__purpose">{purpose}</span>
                  </button>
                );
              })}
            </div>
          </section>
        ))}
      </div>
    </section>
  );
}
