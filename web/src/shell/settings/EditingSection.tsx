// Editing: workspace layout, timeline, keyboard shortcuts, the AI agent's cursor and the defaults of
// new projects.

import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  aiCursorPrefs,
  canvasDefaultsPrefs,
  editorLayoutPrefs,
  playheadPrefs,
  timelineInsertPrefs,
} from '../../prefs/preferences';
import { openShortcutsDialog } from '../appDialogs';
import { canvasShape, STANDARD_CANVASES, type CanvasShape } from '../canvas/canvasRatio';
import { CustomCanvasRatio } from '../canvas/CustomCanvasRatio';
import { MAIN_FRAME_RATES, MORE_FRAME_RATES } from '../canvas/frameRates';

const LAYOUTS = [
  { id: 'previewInspector', left: true, right: false },
  { id: 'previewOnly', left: true, right: true },
  { id: 'fullWidth', left: false, right: false },
  { id: 'leftPreview', left: false, right: true },
] as const;

/** The 64 x 40 drawing of a layout: side panels, canvas and where the timeline spans. */
function LayoutDiagram({ left, right }: { left: boolean; right: boolean }) {
  return (
    <svg viewBox="0 0 64 40" width={64} height={40} aria-hidden="true">
      <rect x={0} y={0} width={18} height={left ? 40 : 22} className="lq-diagram-panel" />
      <rect x={20} y={0} width={24} height={22} className="lq-diagram-canvas" />
      <rect x={46} y={0} width={18} height={right ? 40 : 22} className="lq-diagram-panel" />
      <rect x={left ? 20 : 0} y={24} width={(right ? 44 : 64) - (left ? 20 : 0)} height={16} className="lq-diagram-timeline" />
    </svg>
  );
}

function Switch({ label, checked, onChange }: { label: string; checked: boolean; onChange(on: boolean): void }) {
  return (
    <label className="lq-switch lq-setting">
      <input type="checkbox" role="switch" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      <span>{label}</span>
    </label>
  );
}


function FrameRateSelect({ fps, onChange }: { fps: number; onChange(fps: number): void }) {
  const { t } = useTranslation(['settings', 'editor']);
  const known = [...MAIN_FRAME_RATES, ...MORE_FRAME_RATES.map((r) => r.fps)].some((rate) => rate === fps);
  return (
    <div className="lq-setting">
      <label className="lq-setting-label" htmlFor="lq-default-fps">
        {t('editing.frameRate')}
      </label>
      <select id="lq-default-fps" value={String(fps)} onChange={(event) => onChange(Number(event.target.value))}>
        {MAIN_FRAME_RATES.map((rate) => (
          <option key={rate} value={String(rate)}>
            {t('editor:fpsPicker.fps', { fps: rate })}
          </option>
        ))}
        <optgroup label={t('editor:fpsPicker.more')}>
          {MORE_FRAME_RATES.map(({ fps: rate, hint }) => (
            <option key={rate} value={String(rate)}>
              {`${t('editor:fpsPicker.fps', { fps: rate })} · ${t(`editor:fpsPicker.${hint}`)}`}
            </option>
          ))}
        </optgroup>
        {!known && <option value={String(fps)}>{t('editor:fpsPicker.fps', { fps })}</option>}
      </select>
    </div>
  );
}

export function EditingSection() {
  const { t } = useTranslation('settings');
  const [layout, setLayout] = editorLayoutPrefs.usePrefs();
  const [insert, setInsert] = timelineInsertPrefs.usePrefs();
  const [playhead, setPlayhead] = playheadPrefs.usePrefs();
  const [cursor, setCursor] = aiCursorPrefs.usePrefs();
  const [defaults, setDefaults] = canvasDefaultsPrefs.usePrefs();
  const stored = canvasShape(defaults);
  const [custom, setCustom] = useState(stored === 'custom');
  const shape: CanvasShape = custom ? 'custom' : stored;

  return (
    <>
      <h3>{t('groups.layout')}</h3>
      <div role="radiogroup" aria-label={t('layouts.timelinePlacement')} className="lq-layout-cards">
        {LAYOUTS.map(({ id, left, right }) => {
          const selected = layout.leftPanelFullHeight === left && layout.rightPanelFullHeight === right;
          return (
            <button
              key={id}
              type="button"
              role="radio"
              aria-checked={selected}
              className="lq-layout-card"
              onClick={() => setLayout({ leftPanelFullHeight: left, rightPanelFullHeight: right })}
            >
              <LayoutDiagram left={left} right={right} />
              <span>{t(`layouts.${id}`)}</span>
              {id === 'previewInspector' && <span className="lq-chip">{t('layouts.default')}</span>}
            </button>
          );
        })}
      </div>
      <h3>{t('groups.timeline')}</h3>
      <Switch label={t('editing.detachAudio')} checked={insert.detachVideoAudio} onChange={(on) => setInsert({ detachVideoAudio: on })} />
      <Switch label={t('editing.snapPlayhead')} checked={playhead.snapToClips} onChange={(on) => setPlayhead({ snapToClips: on })} />
      <h3>{t('groups.shortcuts')}</h3>
      <div className="lq-setting">
        <button type="button" data-action="open-shortcuts" onClick={openShortcutsDialog}>
          {t('editing.openShortcuts')}
        </button>
        <p className="lq-hint">{t('editing.shortcutsHint')}</p>
      </div>
      <h3>{t('groups.aiAgent')}</h3>
      <Switch label={t('editing.showAiCursor')} checked={cursor.show} onChange={(on) => setCursor({ show: on })} />
      <h3>{t('groups.newProject')}</h3>
      <div className="lq-setting">
        <label className="lq-setting-label" htmlFor="lq-default-canvas">
          {t('editing.aspectRatio')}
        </label>
        <select
          id="lq-default-canvas"
          value={shape}
          onChange={(event) => {
            const next = event.target.value as CanvasShape;
            setCustom(next === 'custom');
            if (next !== 'custom') setDefaults({ ...STANDARD_CANVASES[next] });
          }}
        >
          <option value="horizontal">{t('editing.horizontal')}</option>
          <option value="vertical">{t('editing.vertical')}</option>
          <option value="square">{t('editing.square')}</option>
          <option value="custom">{t('editing.custom')}</option>
        </select>
        {shape === 'custom' && (
          <CustomCanvasRatio
            canvas={defaults}
            onChange={(canvas) => setDefaults(canvas)}
            widthLabel={t('projects.customWidth')}
            heightLabel={t('projects.customHeight')}
            note={t('projects.ratioNote')}
          />
        )}
      </div>
      <FrameRateSelect fps={defaults.fps} onChange={(fps) => setDefaults({ fps })} />
    </>
  );
}
