// The "Effects" left view: the motion and picture effects as tiles that add an effect clip at the
// playhead, above the media it acts on. A double-click, Enter or the tile's "+" adds it; a tile
// dragged onto the timeline adds it where it is let go.

import { useSyncExternalStore, type KeyboardEvent, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import type { EffectKind } from '../../project/model/clips';
import type { PaneProps } from '../workspace/paneProps';
import { effectDropTargetAt } from '../workspace/dropTargets';
import { startLabelDrag } from '../workspace/labelDrag';
import { useWorkspace } from '../workspace/useWorkspace';
import '../kit/textPanel.css';

const GROUPS: readonly { id: 'motion' | 'picture'; kinds: readonly EffectKind[] }[] = [
  { id: 'motion', kinds: ['zoomIn', 'zoomOut', 'keyframe'] },
  { id: 'picture', kinds: ['blur', 'spotlight', 'colorGrade'] },
];

const blurAfterClick = (event: MouseEvent<HTMLElement>) => {
  if (event.detail > 0) event.currentTarget.blur();
};

export function EffectsPanel(_: PaneProps) {
  const { t } = useTranslation('editor');
  const ws = useWorkspace();
  const playheadAt = useSyncExternalStore(ws.playhead.subscribeDisplay, ws.playhead.get);
  const empty = ws.clips.length === 0 && ws.liftedClips.length === 0;
  const disabled = empty || ws.busy || ws.addingMedia;
  const add = (kind: EffectKind) => ws.handleAddEffect(kind, playheadAt);
  return (
    <section className="editorPanel effectsPanel" aria-label={t('layout.panelLabel', { label: t('layout.views.effects') })}>
      <header className="lq-panel-header panelHeader">
        <h2 className="panelHeader__title">{t('layout.views.effects')}</h2>
      </header>
      <div className="textPanel__body">
        <p className="lq-hint">{t(empty ? 'effectsPanel.needMedia' : 'effectsPanel.intro')}</p>
        {GROUPS.map((group) => (
          <section key={group.id} aria-label={t(`effectsPanel.groups.${group.id}`)}>
            <h3 className="textPanel__heading">{t(`effectsPanel.groups.${group.id}`)}</h3>
            <div className="effectsPanel__list">
              {group.kinds.map((kind) => {
                const name = t(`effectsPanel.kinds.${kind}.name`);
                const help = t(kind === 'keyframe' ? 'effectsPanel.helpKeyframe' : 'effectsPanel.help');
                const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
                  if (event.target !== event.currentTarget || event.key !== 'Enter') return;
                  event.preventDefault();
                  if (!disabled) add(kind);
                };
                return (
                  <div
                    key={kind}
                    className="textPanel__tile effectsPanel__tile"
                    role="button"
                    tabIndex={disabled ? -1 : 0}
                    aria-disabled={disabled || undefined}
                    aria-label={t('effectsPanel.tileLabel', { label: name })}
                    title={[t(`effectsPanel.kinds.${kind}.description`), help, t('effectsPanel.tileHint')].join('\n')}
                    data-effect-tile={kind}
                    onDoubleClick={() => !disabled && add(kind)}
                    onPointerDown={(event) => !disabled && startLabelDrag(event, name, kind, effectDropTargetAt)}
                    onKeyDown={onKeyDown}
                  >
                    <span className="textPanel__sample">{name}</span>
                    <span className="textPanel__tileLabel">{t(`effectsPanel.kinds.${kind}.short`)}</span>
                    <span className="textPanel__tileTools">
                      <button
                        type="button"
                        className="lq-icon-button"
                        aria-label={t('effectsPanel.quickAdd', { label: name })}
                        title={t('effectsPanel.quickAdd', { label: name })}
                        disabled={disabled}
                        onDoubleClick={(event) => event.stopPropagation()}
                        onClick={(event) => {
                          event.stopPropagation();
                          add(kind);
                          blurAfterClick(event);
                        }}
                      >
                        +
                      </button>
                    </span>
                  </div>
                );
              })}
            </div>
          </section>
        ))}
      </div>
    </section>
  );
}
