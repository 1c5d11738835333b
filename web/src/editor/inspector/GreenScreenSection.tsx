// The green screen section of the Effects tab: switching it on for a clip without a key estimates
// the settings from the clip's own frames (green or blue, whichever its backdrop is); the target,
// strength and spill are then the user's. One estimate at a time; its result is dropped when the
// clip changed meanwhile, so it never overwrites a newer edit.

import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { convertFileSrc } from '../../core/localFile';
import type { ProjectClip } from '../../project/model/clips';
import type { ChromaKey } from '../../project/model/clipLook';
import type { ProjectSource } from '../../project/model/sources';
import { BASIC_KEY, estimateChromaKey, presetFor, type ChromaEstimate, type ChromaTarget } from '../green_screen/chromaEstimate';
import { sampleClipFrames } from '../green_screen/sampleFrames';
import { directUrl } from '../preview/playableSources';
import { InspectorSection } from '../kit/fields/InspectorSection';
import { SliderField } from '../kit/fields/SliderField';

export interface GreenScreenSectionProps {
  clip: ProjectClip;
  source: ProjectSource | undefined;
  isDesktop: boolean;
  onSetChromaKey(settings: ChromaKey): void;
}

/** The edge controls: key, range and unit. */
const EDGE_SLIDERS = [
  ['feather', 0, 5, ' px'],
  ['edgeShift', -4, 4, ' px'],
  ['cleanBackground', 0, 100, '%'],
  ['restoreSubject', 0, 100, '%'],
] as const;

type Note = { key: 'fallback'; detail: string } | { key: 'estimated' | 'manual' | 'customHint' | 'failed' };

function sourceUrl(source: ProjectSource | undefined, desktop: boolean): string | null {
  if (!source) return null;
  try {
    return directUrl(source) ?? (desktop ? convertFileSrc(source.sourcePath) : null);
  } catch {
    return null;
  }
}

export function GreenScreenSection({ clip, source, isDesktop, onSetChromaKey }: GreenScreenSectionProps) {
  const { t } = useTranslation('editor');
  const stored = clip.chromaKey as ChromaKey | undefined;
  const settings: ChromaKey = stored ?? { ...BASIC_KEY, enabled: false };
  const [sampling, setSampling] = useState<AbortController | null>(null);
  const [note, setNote] = useState<Note | null>(null);
  const current = useRef<AbortController | null>(null);
  const latest = useRef(clip);
  latest.current = clip;
  const url = sourceUrl(source, isDesktop);

  const stop = () => {
    current.current?.abort();
    current.current = null;
    setSampling(null);
  };
  useEffect(() => () => stop(), [clip.id, clip.sourceId, clip.in, clip.out, url]);

  const commit = (next: ChromaKey) => {
    stop();
    onSetChromaKey(next.target === 'custom' ? { ...next, spill: 0 } : next);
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
        sample: (signal) => sampleClipFrames(started, url, { signal, isImage: source?.info.isImage === true, frameRate: source?.info.frameRate }),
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
              commit({ ...settings, target: 'custom', enabled: true, samples: undefined, spill: 0 });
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
      <SliderField
        id={`${base}-range`}
        label={t('inspector.greenScreen.strength')}
        value={settings.range}
        min={0}
        max={100}
        step={0.1}
        suffix="%"
        disabled={off}
        onCommit={(range) => commit({ ...settings, range, enabled: true })}
      />
      <SliderField
        id={`${base}-spill`}
        label={t('inspector.greenScreen.spill')}
        value={settings.spill}
        min={0}
        max={100}
        step={1}
        suffix="%"
        disabled={off || settings.target === 'custom'}
        onCommit={(spill) => commit({ ...settings, spill, enabled: true })}
      />
      {EDGE_SLIDERS.map(([key, min, max, suffix]) => (
        <SliderField
          key={key}
          id={`${base}-${key}`}
          label={t(`inspector.greenScreen.${key}`)}
          value={settings[key] ?? 0}
          min={min}
          max={max}
          step={0.1}
          suffix={suffix}
          disabled={off}
          onCommit={(value) => commit({ ...settings, [key]: value, enabled: true })}
        />
      ))}
      <div className="inspectorActions">
        <button
          type="button"
          id={`${base}-auto`}
          disabled={off || url === null || settings.target === 'custom'}
          title={settings.target === 'custom' ? t('inspector.greenScreen.autoCustom') : undefined}
          onClick={() => void estimate(settings.target === 'blue' ? 'blue' : 'green')}
        >
          {t('inspector.greenScreen.auto')}
        </button>
      </div>
      {chroma && settings.samples && <p className="inspectorNote">{t('inspector.greenScreen.samples', { count: settings.samples.length + 1 })}</p>}
      {sampling && <p className="inspectorNote" role="status">{t('inspector.greenScreen.sampling')}</p>}
      {note && !sampling && (
        <p className="inspectorNote" role="status" data-green-note={note.key}>
          {t(`inspector.greenScreen.notes.${note.key}`, note.key === 'fallback' ? { detail: note.detail } : {})}
        </p>
      )}
    </InspectorSection>
  );
}
