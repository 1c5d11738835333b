// The green screen section of the Effects tab: switching it on for a clip without a key estimates
// the settings from the clip's own frames (green or blue, whichever its backdrop is); the target,
// strength, edges and spill are then the user's, each slider shown on the preview while it moves.
// Draw to select and View matte open the sample overlay over the preview's video area. One estimate
// at a time; its result is dropped when the clip changed meanwhile, so it never overwrites a newer edit.

import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { convertFileSrc } from '../../core/localFile';
import type { ProjectClip } from '../../project/model/clips';
import { normalizeChromaKey, type ChromaKey } from '../../project/model/clipLook';
import type { ProjectSource } from '../../project/model/sources';
import { BASIC_KEY, estimateChromaKey, GREEN_PRESET, presetFor, type ChromaEstimate, type ChromaTarget } from '../green_screen/chromaEstimate';
import { shownCutoutPath } from '../background_removal/cutout';
import { ChromaSampleOverlay, previewVideoArea } from '../green_screen/ChromaSampleOverlay';
import { sampleClipFrames } from '../green_screen/sampleFrames';
import { directUrl } from '../playback/playableSources';
import { InspectorSection } from '../kit/fields/InspectorSection';
import { SliderField } from '../kit/fields/SliderField';

export interface GreenScreenSectionProps {
  clip: ProjectClip;
  source: ProjectSource | undefined;
  isDesktop: boolean;
  /** The key being previewed for this clip, if any. */
  previewed: ChromaKey | undefined;
  /** The clip's source time under the playhead. */
  sourceTime: number;
  onSetChromaKey(settings: ChromaKey): void;
  onPreviewChromaKey(settings: ChromaKey | null): void;
}

/** The edge controls: key, range and unit. */
const EDGE_SLIDERS = [
  ['feather', 0, 5, ' px'],
  ['edgeShift', -4, 4, ' px'],
  ['cleanBackground', 0, 100, '%'],
  ['restoreSubject', 0, 100, '%'],
] as const;

type OverlayMode = 'draw' | 'matte';

type Note = { key: 'fallback'; detail: string } | { key: 'estimated' | 'manual' | 'customHint' | 'failed' };

function sourceUrl(source: ProjectSource | undefined, desktop: boolean): string | null {
  if (!source) return null;
  try {
    return directUrl(source) ?? (desktop ? convertFileSrc(source.sourcePath) : null);
  } catch {
    return null;
  }
}

export function GreenScreenSection({ clip, source, isDesktop, previewed, sourceTime, onSetChromaKey, onPreviewChromaKey }: GreenScreenSectionProps) {
  const { t } = useTranslation('editor');
  const stored = clip.chromaKey as ChromaKey | undefined;
  const settings: ChromaKey = previewed ?? stored ?? { ...BASIC_KEY, enabled: false };
  const [sampling, setSampling] = useState<AbortController | null>(null);
  const [note, setNote] = useState<Note | null>(null);
  const [overlay, setOverlay] = useState<{ mode: OverlayMode; host: HTMLElement; sourceTime: number } | null>(null);
  const [areaNote, setAreaNote] = useState<OverlayMode | null>(null);
  // The key set by choosing Custom: while it is still the stored one, a stroke replaces its colour.
  const customKey = useRef<string | null>(null);
  const current = useRef<AbortController | null>(null);
  const latest = useRef(clip);
  latest.current = clip;
  const preview = useRef(onPreviewChromaKey);
  preview.current = onPreviewChromaKey;
  const url = sourceUrl(source, isDesktop);
  // Strokes and the matte read the picture the preview keys: the cut-out, while the clip plays one.
  const cutout = isDesktop ? shownCutoutPath(clip) : undefined;
  const pictureUrl = cutout ? convertFileSrc(cutout) : url;
  const isImage = source?.info.isImage === true;

  const stop = () => {
    current.current?.abort();
    current.current = null;
    setSampling(null);
  };
  useEffect(
    () => () => {
      stop();
      setOverlay(null);
    },
    [clip.id, clip.sourceId, clip.in, clip.out, url, pictureUrl],
  );
  // Going away ends any preview of this clip's key.
  useEffect(() => () => preview.current(null), [clip.id]);

  const commit = (next: ChromaKey) => {
    stop();
    onPreviewChromaKey(null);
    onSetChromaKey(next.target === 'custom' ? { ...next, spill: 0 } : next);
  };

  const openOverlay = (mode: OverlayMode) => {
    if (overlay?.mode === mode) return setOverlay(null);
    const host = previewVideoArea();
    setAreaNote(host ? null : mode);
    setOverlay(host ? { mode, host, sourceTime } : null);
  };

  /** A slider of one key setting: previewed while it moves, committed on release, with its reset. */
  const slider = (key: 'range' | 'spill' | (typeof EDGE_SLIDERS)[number][0], props: { label: string; min: number; max: number; step: number; suffix: string; resetTo: number; resetTitle: string; disabled: boolean }): ReactNode => {
    // The field shows its own value while it moves; its stored value is what a commit compares with.
    const value = (stored ?? settings)[key] ?? 0;
    return (
      <SliderField
        key={key}
        id={`${base}-${key}`}
        label={props.label}
        value={value}
        min={props.min}
        max={props.max}
        step={props.step}
        suffix={props.suffix}
        disabled={props.disabled}
        reset={{ disabled: value === props.resetTo, title: props.resetTitle, onReset: () => commit({ ...settings, [key]: props.resetTo, enabled: true }) }}
        onPreview={(next) => onPreviewChromaKey(next === null ? null : { ...settings, [key]: next })}
        onCommit={(next) => commit({ ...settings, [key]: next, enabled: true })}
      />
    );
  };

  const estimate = async (target: ChromaTarget | 'auto') => {
    stop();
    const controller = new AbortController();
    current.current = controller;
    setSampling(controller);
    setNote(null);
    const started = latest.current;
    let result: ChromaEstimate;
    try {
      result = await estimateChromaKey(target, {
        signal: controller.signal,
        customColor: settings.color,
        sample: (signal) => sampleClipFrames(started, url, { signal, isImage, frameRate: source?.info.frameRate }),
      });
    } catch {
      if (current.current !== controller) return;
      current.current = null;
      setSampling(null);
      setNote({ key: 'failed' });
      return;
    }
    if (current.current !== controller) return;
    current.current = null;
    setSampling(null);
    // An edit of the clip meanwhile wins over the estimate.
    if (latest.current !== started) return;
    const keep = { feather: settings.feather, edgeShift: settings.edgeShift, cleanBackground: settings.cleanBackground, restoreSubject: settings.restoreSubject };
    onSetChromaKey({ ...result.settings, ...Object.fromEntries(Object.entries(keep).filter(([, v]) => v !== undefined)), enabled: true });
    setNote(
      result.status === 'fallback'
        ? { key: 'fallback', detail: result.detail ?? t('inspector.greenScreen.drawHint') }
        : { key: result.status },
    );
  };

  const toggle = (on: boolean) => {
    if (!on) {
      stop();
      setOverlay(null);
      if (stored) onSetChromaKey({ ...stored, enabled: false });
      return;
    }
    if (stored) onSetChromaKey({ ...stored, enabled: true });
    else void estimate('auto');
  };

  const off = !settings.enabled || sampling !== null;
  const base = `inspector-green-${clip.id}`;
  const chroma = settings.model === 'chroma';
  return (
    <InspectorSection
      label={t('inspector.greenScreen.title')}
      usageId="green_screen"
      defaultOpen={false}
      help={t('inspector.greenScreen.help')}
      toggle={{ checked: settings.enabled, disabled: sampling !== null, onChange: toggle }}
      actions={
        <button type="button" title={t('inspector.greenScreen.resetTitle')} onClick={() => commit({ ...presetFor('green'), enabled: settings.enabled })}>
          {t('inspector.greenScreen.reset')}
        </button>
      }
    >
      <div className="inspectorField">
        <label className="inspectorField__label" htmlFor={`${base}-target`}>
          {t('inspector.greenScreen.target')}
        </label>
        <select
          id={`${base}-target`}
          value={settings.target}
          disabled={off}
          onChange={(event) => {
            const target = event.target.value as ChromaTarget;
            if (target === 'custom') {
              const custom: ChromaKey = { ...settings, target: 'custom', enabled: true, spill: 0 };
              delete custom.samples;
              customKey.current = JSON.stringify(normalizeChromaKey(custom));
              commit(custom);
              setNote({ key: 'customHint' });
            } else void estimate(target);
          }}
        >
          {(['green', 'blue', 'custom'] as const).map((target) => (
            <option key={target} value={target}>
              {t(`inspector.greenScreen.targets.${target}`)}
            </option>
          ))}
        </select>
      </div>
      {slider('range', {
        label: t('inspector.greenScreen.strength'),
        min: 0,
        max: 100,
        step: 0.1,
        suffix: '%',
        resetTo: chroma ? GREEN_PRESET.range : BASIC_KEY.range,
        resetTitle: t('inspector.reset', { label: t('inspector.greenScreen.strength').toLowerCase() }),
        disabled: off,
      })}
      <div className="inspectorActions">
        <button
          type="button"
          id={`${base}-draw`}
          disabled={off || url === null}
          aria-pressed={overlay?.mode === 'draw'}
          title={url === null ? t('inspector.greenScreen.waitSample') : t('inspector.greenScreen.drawTitle')}
          onClick={() => openOverlay('draw')}
        >
          {t('inspector.greenScreen.drawToSelect')}
        </button>
        <button
          type="button"
          id={`${base}-auto`}
          disabled={off || url === null || settings.target === 'custom'}
          title={url === null ? t('inspector.greenScreen.waitAdjust') : settings.target === 'custom' ? t('inspector.greenScreen.autoCustom') : undefined}
          onClick={() => void estimate(settings.target === 'blue' ? 'blue' : 'green')}
        >
          {t('inspector.greenScreen.auto')}
        </button>
        <button
          type="button"
          id={`${base}-matte`}
          disabled={off || url === null}
          aria-pressed={overlay?.mode === 'matte'}
          title={t('inspector.greenScreen.viewMatteTitle')}
          onClick={() => openOverlay('matte')}
        >
          {t('inspector.greenScreen.viewMatte')}
        </button>
      </div>
      {areaNote && !overlay && <p className="inspectorNote" role="status">{t(areaNote === 'draw' ? 'inspector.greenScreen.openPreviewSample' : 'inspector.greenScreen.openPreviewMatte')}</p>}
      {EDGE_SLIDERS.map(([key, min, max, suffix]) => {
        const label = t(`inspector.greenScreen.${key}`);
        return slider(key, { label, min, max, step: 0.1, suffix, resetTo: 0, resetTitle: t('inspector.reset', { label: label.toLowerCase() }), disabled: off });
      })}
      {slider('spill', {
        label: t('inspector.greenScreen.spill'),
        min: 0,
        max: 100,
        step: 1,
        suffix: '%',
        resetTo: chroma ? GREEN_PRESET.spill : BASIC_KEY.spill,
        resetTitle: t('inspector.reset', { label: t('inspector.greenScreen.spill').toLowerCase() }),
        disabled: off || settings.target === 'custom',
      })}
      {chroma && settings.samples && <p className="inspectorNote">{t('inspector.greenScreen.samples', { count: settings.samples.length + 1 })}</p>}
      {sampling && <p className="inspectorNote" role="status">{t('inspector.greenScreen.sampling')}</p>}
      {note && !sampling && (
        <p className="inspectorNote" role="status" data-green-note={note.key}>
          {t(`inspector.greenScreen.notes.${note.key}`, note.key === 'fallback' ? { detail: note.detail } : {})}
        </p>
      )}
      {overlay && pictureUrl && (
        <ChromaSampleOverlay
          host={overlay.host}
          clip={clip}
          url={pictureUrl}
          isImage={isImage}
          sourceTime={overlay.sourceTime}
          settings={settings}
          replaceSamples={customKey.current !== null && customKey.current === JSON.stringify(normalizeChromaKey(stored))}
          viewMatte={overlay.mode === 'matte'}
          onViewMatte={(on) => setOverlay({ ...overlay, mode: on ? 'matte' : 'draw' })}
          onSample={commit}
          onClose={() => setOverlay(null)}
        />
      )}
    </InspectorSection>
  );
}
