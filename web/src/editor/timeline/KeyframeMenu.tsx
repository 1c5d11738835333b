// The right-click menu of a keyframe diamond: the inspector on that lane's keyframes, the ease of the
// chosen keys and deleting them. Each choice is one undoable edit of the keyframe selection.

import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { easeNames, type Ease } from '../../project/model/clipLook';
import { formatClock } from '../../ui/format';
import { focusMenuItem, useMenuDismiss, useMenuPosition } from '../../ui/menu';
import { requestInspectorKeyframe } from '../workspace/inspectorReveal';
import type { KeyframeLane, KeyframeMark } from '../workspace/keyframeMarks';
import type { Workspace } from '../workspace/useWorkspace';

export interface KeyframeMenuAt {
  marks: readonly KeyframeMark[];
  lane: KeyframeLane;
  /** The key's second on the timeline. */
  time: number;
  x: number;
  y: number;
}

interface Props {
  at: KeyframeMenuAt;
  ws: Workspace;
  onOpenInspector(): void;
  onClose(): void;
}

const ITEMS = '[role="menuitem"], [role="menuitemradio"]';

export function KeyframeMenu({ at, ws, onOpenInspector, onClose }: Props) {
  const { t } = useTranslation('editor');
  const menu = useRef<HTMLDivElement>(null);
  const [easing, setEasing] = useState(false);
  useMenuPosition({ menu, estimatedWidth: 220, estimatedHeight: easing ? 240 : 120, anchor: () => at });
  useMenuDismiss({ menu, onClose });
  const ease = ws.keyframeMarksEaseOf(at.marks);
  const choose = (run: () => void) => () => {
    onClose();
    run();
  };
  return (
    <div
      ref={menu}
      className="menu docWordMenu"
      role="menu"
      aria-label={t('timelineEdits.menu.keyframeAt', { time: formatClock(at.time) })}
      style={{ position: 'fixed', left: at.x, top: at.y }}
      onKeyDown={(event) => {
        if (focusMenuItem(menu.current, event.key, ITEMS) >= 0) event.preventDefault();
      }}
    >
      <button
        type="button"
        role="menuitem"
        autoFocus
        onClick={choose(() => {
          onOpenInspector();
          requestInspectorKeyframe(at.lane);
        })}
      >
        {t('timelineEdits.menu.openInInspector')}
      </button>
      {ease && (
        <>
          <button type="button" role="menuitem" aria-haspopup="menu" aria-expanded={easing} onClick={() => setEasing((open) => !open)}>
            {t('timelineEdits.menu.easing')}
          </button>
          {easing && (
            <div role="group" aria-label={t('timelineEdits.menu.easing')} className="timelineKeyframeMenu__eases">
              {easeNames.map((name: Ease) => (
                <button
                  key={name}
                  type="button"
                  role="menuitemradio"
                  aria-checked={ease.ease === name}
                  onClick={choose(() => ws.handleSetKeyframeMarksEase(at.marks, name))}
                >
                  {t(`inspector.ease.${name}`)}
                  {ease.recommended === name && <span className="timelineKeyframeMenu__badge"> · {t('inspector.ease.recommended')}</span>}
                </button>
              ))}
            </div>
          )}
        </>
      )}
      <button type="button" role="menuitem" className="docWordMenu__danger" onClick={choose(() => ws.handleRemoveKeyframes(at.marks))}>
        {t('timelineEdits.menu.deleteKeyframes', { count: at.marks.length })}
      </button>
    </div>
  );
}
