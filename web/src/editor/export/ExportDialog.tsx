// The export dialog: where the file goes and in which format, size, quality, loudness and subtitle
// track, with the quality cards matched to the footage and the size each gives; then the running
// export's progress with its cancel, and the finished file or the failure.

import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke, isDesktop } from '../../core';
import * as fs from '../../core/fs';
import { STORAGE_KEYS } from '../../prefs/storageKeys';
import { writeStored } from '../../prefs/storage';
import type { ProjectDocument } from '../../project/model/document';
import { cleanExportFileName, normalizeExportSettings } from '../../project/model/output';
import { pickFolder } from '../../project/store/files';
import { Modal } from '../../ui/modal';
import './exportDialog.css';
import { lastComponent } from '../../project/model/paths';
import { encoderForCodec, renderSettings, takesEncodeSpeed, type VideoCodec } from '../render/encoderArgs';
import { documentEstimate, documentPresets, type DocumentPresets } from '../render/exportPresets';
import { formatClock, formatMegabytes } from '../../ui/format';
import { ffmpegRunner } from '../../media/ffmpegRunner';
import { useMeasuredRates } from './bitrateScans';
import { documentExportTarget } from '../render/exportCommand';
import { timeLeft, type ExportProgress } from './exportSteps';
import { cancelExport, clearExportResult, closeExportDialog, exportEncoderProbe, startExport, useExportSession } from './exportSession';
import type { EncoderProbeResult } from '../../media/encoderProbe';
import {
  AUDIO_CONTAINERS,
  FORMAT_LABELS,
  FRAME_RATES,
  LOUDNESS,
  SPEEDS,
  VIDEO_CONTAINERS,
  chosenOutput,
  initialChoices,
  qualityMode,
  recommendedReset,
  saveEncoderChoice,
  sizeText,
  soundText,
  storedEncoderChoices,
  summaryLine,
  withFormat,
  withPreset,
  withQualityMode,
  type Choices,
} from './exportChoices';
import { AdvancedQuality } from './AdvancedQuality';
import { hasTranscribedWords } from './subtitleTrack';
import { ExportDonePath } from './ExportDone';
import { exportSummaryFacts, summaryRows, type ExportSummaryFacts } from './exportSummary';

// Packet scans run only where ffmpeg does.
const scanRunner = () => (isDesktop() ? ffmpegRunner() : undefined);
const SHORT_EDGES = [2160, 1440, 1080, 720, 480, 360] as const;

function useExistingTarget(path: string | null): boolean {
  const [exists, setExists] = useState(false);
  useEffect(() => {
    setExists(false);
    if (path === null || !isDesktop()) return;
    let live = true;
    const timer = setTimeout(() => {
      fs.exists(path).then((found) => live && setExists(found), () => undefined);
    }, 200);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [path]);
  return exists;
}

/** The trial of a codec's encoders on this computer, run when the dialog shows the codec. */
function useEncoderProbe(codec: VideoCodec | null): EncoderProbeResult | undefined {
  const [probes, setProbes] = useState<Partial<Record<VideoCodec, EncoderProbeResult>>>({});
  useEffect(() => {
    if (codec === null || !isDesktop()) return;
    let live = true;
    exportEncoderProbe(codec).then(
      (found) => live && setProbes((known) => ({ ...known, [codec]: found })),
      (error: unknown) => console.debug('[export] the encoder probe failed', error),
    );
    return () => {
      live = false;
    };
  }, [codec]);
  return codec === null ? undefined : probes[codec];
}

const MINUS = '\u2212';

function StepText({ progress }: { progress: ExportProgress | null }) {
  const { t } = useTranslation('export');
  const display = progress?.exportDisplay;
  if (!display) return <>{t('steps.preparingExport')}</>;
  const { code, ...values } = display;
  return <>{t(`steps.${code}`, values)}</>;
}

export function formatTimeLeft(t: (key: string, values?: Record<string, unknown>) => string, progress: ExportProgress | null): string | null {
  const left = progress ? timeLeft(progress) : undefined;
  return left ? t(`timeLeft.${left.unit}`, left) : null;
}

/** The offered short edges, with a size set elsewhere (an off-list one) in its place. */
const shortEdges = (current: number | null) =>
  current === null || (SHORT_EDGES as readonly number[]).includes(current) ? SHORT_EDGES : [...SHORT_EDGES, current].sort((a, b) => b - a);

interface ChoiceRowProps<T extends string> {
  label: string;
  className: string;
  value: T;
  options: readonly { value: T; label: string }[];
  onChange: (value: T) => void;
}

/** "12×" from 10 up, else "1.5×". */
const speedText = (speed: number) => `${speed >= 10 ? Math.round(speed) : speed.toFixed(1)}×`;

interface PresetCardsProps {
  presets: DocumentPresets;
  choices: Choices;
  onPreset: (preset: Choices['preset']) => void;
}

/** The quality cards, each with the size it gives; identical ones are offered once. */
function PresetCards({ presets, choices, onPreset }: PresetCardsProps) {
  const { t } = useTranslation('export');
  const cards = presets.recommendation.presets.map((preset) => ({ id: preset.id, size: sizeText(preset.estimate) }));
  // A card merged into an earlier one selects that one.
  const selected = cards.some((card) => card.id === choices.preset) ? choices.preset : 'recommended';
  return (
    <div role="radiogroup" aria-label={t('quality.label')} className="lq-export-presets">
      {cards.map((card) => (
        <button
          key={card.id}
          type="button"
          role="radio"
          aria-checked={selected === card.id}
          className="lq-export-preset"
          data-preset={card.id}
          onClick={() => onPreset(card.id)}
        >
          <span className="lq-export-preset-name">{t(`quality.${card.id}`)}</span>
          {card.size && <span className="lq-export-preset-size">{card.size}</span>}
        </button>
      ))}
    </div>
  );
}

/** What the export was started with, as the progress and done views list it. */
function SettingsSummary({ facts }: { facts: ExportSummaryFacts | null }) {
  const { t } = useTranslation('export');
  if (!facts) return null;
  return (
    <dl className="lq-export-settings-summary">
      {summaryRows(facts, t).map((row) => (
        <div key={row.key} data-row={row.key}>
          <dt>{row.label}</dt>
          <dd>{row.value}</dd>
        </div>
      ))}
    </dl>
  );
}

/** One labelled choice of the settings. */
function ChoiceRow<T extends string>({ label, className, value, options, onChange }: ChoiceRowProps<T>) {
  return (
    <label className="lq-export-row">
      <span>{label}</span>
      <select className={className} value={value} onChange={(event) => onChange(event.target.value as T)}>
        {options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
    </label>
  );
}

export interface ExportDialogProps {
  document: ProjectDocument;
  projectName: string;
  /** Lands settings as the project's own without an undo step: a finished export's, or a file name typed before closing. */
  onOutput(output: ProjectDocument['output']): void;
}

export function ExportDialog({ document, projectName, onOutput }: ExportDialogProps) {
  const { t } = useTranslation('export');
  const session = useExportSession();
  const hasPictures = document.sources.some((source) => source.info.hasVideo);
  const [choices, setChoices] = useState(() => initialChoices(document, projectName, hasPictures));
  const [confirmCancel, setConfirmCancel] = useState(false);
  const [cancelled, setCancelled] = useState(false);
  const output = useMemo(() => chosenOutput(document.output, choices), [document.output, choices]);
  // What "Match footage" gives: the export's short edge when none is chosen.
  const footageEdge = useMemo(() => {
    const matched = documentExportTarget({ ...document, output: { ...document.output, exportShortEdge: undefined } });
    return Math.min(matched.width, matched.height);
  }, [document]);
  // What the chosen card gives: the pipeline applies the same function when the export starts.
  const measured = useMeasuredRates(document, scanRunner);
  const presets = useMemo(() => documentPresets({ ...document, output }, measured ? { measured } : {}), [document, output, measured]);
  const estimate = useMemo(() => sizeText(documentEstimate(presets, { ...document, output })), [presets, document, output]);
  const tooSmall = presets.fit?.verdict === 'tooSmall';
  const settings = renderSettings(presets.output, hasPictures);
  const video = settings.kind === 'video';
  const name = cleanExportFileName(choices.fileName);
  const target = name !== '' && choices.folder !== '' ? `${choices.folder.replace(/[\\/]+$/, '')}/${name}.${settings.extension}` : null;
  const exists = useExistingTarget(target);
  const change = (patch: Partial<Choices>) => setChoices((current) => ({ ...current, ...patch }));
  const desktop = isDesktop();
  const mode = qualityMode(choices.preset);
  // The encoder the export would use, as the pipeline picks it: the user's, else Auto's.
  const probe = useEncoderProbe(video ? settings.videoCodec : null);
  const passing = probe?.available;
  const [encoderChoices, setEncoderChoices] = useState(storedEncoderChoices);
  const needsCap = settings.options.maxVideoBitrateMbps !== undefined;
  const autoEncoder = video && passing ? encoderForCodec(settings.videoCodec, passing, undefined, needsCap) : undefined;
  const encoder = video && passing ? encoderForCodec(settings.videoCodec, passing, encoderChoices[settings.videoCodec], needsCap) : undefined;
  const chooseEncoder = (codec: VideoCodec, chosen: string | null) => {
    saveEncoderChoice(codec, chosen);
    setEncoderChoices(storedEncoderChoices());
  };
  const recommendedOf = (next: Choices) => documentPresets({ ...document, output: chosenOutput(document.output, next) }, measured ? { measured } : {}).output;
  const transcribed = useMemo(() => hasTranscribedWords(document), [document]);
  /** A container as the picker lists it: its name, what it is good for and its extension. */
  const formatOption = (container: string) => `${FORMAT_LABELS[container]} — ${t(`format.notes.${container}`)} (.${container})`;
  const soundSources = useMemo(() => document.sources.map((source) => source.info).filter((info) => info.hasAudio), [document.sources]);

  // A file name typed and left without an export is kept with the project when the dialog closes.
  const [openedName] = useState(choices.fileName);
  const close = () => {
    if (choices.fileName !== openedName && cleanExportFileName(choices.fileName) !== '') {
      onOutput(normalizeExportSettings({ ...document.output, fileName: choices.fileName }));
    }
    closeExportDialog();
  };

  const start = async () => {
    setCancelled(false);
    try {
      writeStored(STORAGE_KEYS.exportFolder, choices.folder);
    } catch (error) {
      console.warn('[export] the export folder could not be remembered', error);
    }
    const exported = { ...document, output };
    const summary = exportSummaryFacts({ document: exported, presets, folder: choices.folder, fileName: choices.fileName, ...(encoder ? { encoder } : {}) });
    const result = await startExport({ document: exported, folder: choices.folder, fileName: choices.fileName, summary });
    if (result.status === 'done') onOutput(output);
    if (result.status === 'cancelled') {
      setCancelled(true);
      clearExportResult();
    }
  };

  const chooseFolder = async () => {
    const picked = await pickFolder(choices.folder || undefined).catch(() => undefined);
    if (picked) change({ folder: picked });
  };

  const result = session.result;
  const view = session.busy ? 'rendering' : result?.status === 'done' ? 'done' : result?.status === 'failed' ? 'error' : 'settings';
  const percent = Math.round((session.progress?.fraction ?? 0) * 100);
  const left = formatTimeLeft(t, session.progress);

  return (
    <Modal onClose={close} ariaLabel={t('title')} className="lq-project-dialog lq-export-dialog" closeDisabled={session.busy}>
      <header className="lq-dialog-header">
        <h2>{t('title')}</h2>
      </header>
      {view === 'settings' && (
        <div className="lq-export-body">
          <label className="lq-export-row">
            <span>{t('file.name')}</span>
            <input
              className="lq-export-file-name"
              value={choices.fileName}
              placeholder={cleanExportFileName(projectName) || 'Export'}
              onChange={(event) => change({ fileName: event.target.value })}
            />
            <span className="lq-export-extension">.{settings.extension}</span>
          </label>
          <div className="lq-export-row">
            <span>{t('file.folder')}</span>
            {desktop ? (
              <>
                <span className="lq-export-folder">{choices.folder}</span>
                <button type="button" onClick={() => void chooseFolder()}>
                  {t('file.change')}
                </button>
              </>
            ) : (
              <span>{t('file.desktopOnly')}</span>
            )}
          </div>
          {exists && target && <p className="lq-export-replace">{t('file.exists', { name: `${name}.${settings.extension}` })}</p>}
          <label className="lq-export-row">
            <span>{t('format.label')}</span>
            <select
              className="lq-export-format"
              value={`${settings.kind}:${settings.container}`}
              onChange={(event) => {
                const [kind, container] = event.target.value.split(':') as ['video' | 'audio', string];
                setChoices((current) => withFormat(current, kind, container));
              }}
            >
              <optgroup label={t('format.video')}>
                {VIDEO_CONTAINERS.map((c) => (
                  <option key={c} value={`video:${c}`} disabled={!hasPictures}>
                    {formatOption(c)}
                  </option>
                ))}
              </optgroup>
              <optgroup label={t('format.audio')}>
                {AUDIO_CONTAINERS.map((c) => (
                  <option key={c} value={`audio:${c}`}>
                    {formatOption(c)}
                  </option>
                ))}
              </optgroup>
            </select>
          </label>
          {!hasPictures && <p className="lq-export-note">{t('format.noPicture')}</p>}
          {settings.kind === 'video' && (
            <ChoiceRow
              label={t('resolution.label')}
              className="lq-export-resolution"
              value={choices.shortEdge === null ? 'match' : String(choices.shortEdge)}
              options={[{ value: 'match', label: `${t('resolution.match')} · ${t('resolution.lines', { n: footageEdge })}` }, ...shortEdges(choices.shortEdge).map((edge) => ({ value: String(edge), label: t('resolution.lines', { n: edge }) }))]}
              onChange={(value) => change({ shortEdge: value === 'match' ? null : Number(value) })}
            />
          )}
          {settings.kind === 'video' && (
            <div className="lq-export-row">
              <span>{t('frameRate.label')}</span>
              <select
                className="lq-export-fps"
                value={choices.customFps ? 'custom' : String(choices.fps)}
                onChange={(event) => {
                  const value = event.target.value;
                  change(value === 'custom' ? { customFps: true } : { customFps: false, fps: Number(value) });
                }}
              >
                {FRAME_RATES.map((rate) => (
                  <option key={rate} value={String(rate)}>
                    {rate}
                  </option>
                ))}
                <option value="custom">{t('frameRate.custom')}</option>
              </select>
              {choices.customFps && (
                <input
                  type="number"
                  min={1}
                  max={480}
                  step="any"
                  className="lq-export-fps-custom"
                  aria-label={t('frameRate.custom')}
                  value={choices.fps}
                  onChange={(event) => {
                    const value = Number(event.target.value);
                    if (Number.isFinite(value) && value >= 1 && value <= 480) change({ fps: value });
                  }}
                />
              )}
            </div>
          )}
          {video && settings.videoCodec !== 'prores' && (encoder === undefined || takesEncodeSpeed(encoder)) && (
            <ChoiceRow
              label={t('speed.label')}
              className="lq-export-speed"
              value={choices.speed}
              options={SPEEDS.map((speed) => ({ value: speed, label: t(`speed.${speed}`) }))}
              onChange={(speed) => change({ speed })}
            />
          )}
          {video && probe?.nvidiaDriverUpdate && (
            <p className="lq-export-note lq-export-driver">
              {probe.nvidiaDriverUpdate.minimum ? t('picture.nvidiaDriver', { version: probe.nvidiaDriverUpdate.minimum }) : t('picture.nvidiaDriverAny')}
            </p>
          )}
          <div className="lq-export-row lq-export-quality">
            <span>{t('quality.label')}</span>
            <div role="radiogroup" aria-label={t('mode.label')} className="lq-export-mode">
              {(['simple', 'advanced'] as const).map((id) => (
                <button
                  key={id}
                  type="button"
                  role="radio"
                  aria-checked={mode === id}
                  data-mode={id}
                  onClick={() => setChoices((current) => withQualityMode(current, id, presets.output, hasPictures))}
                >
                  {t(`mode.${id}`)}
                </button>
              ))}
            </div>
          </div>
          {mode === 'simple' ? (
            <PresetCards presets={presets} choices={choices} onPreset={(preset) => setChoices((current) => withPreset(current, preset))} />
          ) : (
            <AdvancedQuality
              choices={choices}
              onChange={setChoices}
              recommendation={presets.recommendation}
              passing={passing}
              encoder={encoder}
              autoEncoder={autoEncoder}
              encoderChoice={encoderChoices[settings.videoCodec]}
              onEncoderChoice={chooseEncoder}
              soundSources={soundSources}
              onReset={() => setChoices((current) => recommendedReset(current, recommendedOf, hasPictures))}
              sizeField={
                <>
                  <label className="lq-export-row">
                    <span>{t('quality.targetMb')}</span>
                    <input
                      type="number"
                      min={1}
                      step={1}
                      className="lq-export-target-mb"
                      value={choices.targetMb}
                      onChange={(event) => {
                        const value = Number(event.target.value);
                        if (Number.isFinite(value) && value > 0) change({ targetMb: value });
                      }}
                    />
                    <span>MB</span>
                  </label>
                  {tooSmall && presets.fit && (
                    <p className="lq-export-size-note" role="alert">
                      {t('quality.tooSmall', { size: choices.targetMb, least: presets.fit.leastMb })}
                    </p>
                  )}
                </>
              }
            />
          )}
          <ChoiceRow
            label={t('loudness.label')}
            className="lq-export-loudness"
            value={choices.loudness}
            options={LOUDNESS.map((id) => ({ value: id, label: t(`loudness.${id}`) }))}
            onChange={(loudness) => change({ loudness })}
          />
          <p className="lq-export-note lq-export-loudness-note">
            {settings.loudness
              ? t('loudness.note', { loudness: `${MINUS}${Math.abs(settings.loudness.integrated)} LUFS`, destination: t(`loudness.destinations.${choices.loudness}`) })
              : t('loudness.noteOff')}
          </p>
          {settings.kind === 'video' && transcribed && (
            <>
              <label className="lq-export-row">
                <input
                  type="checkbox"
                  className="lq-export-subtitles"
                  checked={choices.subtitleTrack}
                  onChange={(event) => change({ subtitleTrack: event.target.checked })}
                />
                <span>{t('subtitles.label')}</span>
              </label>
              <p className="lq-export-note lq-export-subtitles-note">{t(`subtitles.notes.${settings.container}`)}</p>
            </>
          )}
          {cancelled && (
            <p role="status" className="lq-export-notice">
              {t('notice.cancelled')}{' '}
              <button type="button" onClick={() => setCancelled(false)}>
                {t('actions.dismiss')}
              </button>
            </p>
          )}
        </div>
      )}
      {view === 'rendering' && (
        <div className="lq-export-body lq-export-progress" role="status">
          <p className="lq-export-percent">{percent}%</p>
          <p className="lq-export-step">
            <StepText progress={session.progress} />…
          </p>
          {left && <p className="lq-export-left">{left}</p>}
          <progress max={100} value={percent} />
          {session.progress?.totalSec !== undefined && session.progress.processedSec !== undefined && (
            <p className="lq-export-times">
              {formatClock(session.progress.processedSec)} / {formatClock(session.progress.totalSec)}
              {session.progress.speed !== undefined && session.progress.speed > 0 && ` · ${speedText(session.progress.speed)}`}
            </p>
          )}
          <SettingsSummary facts={session.summary} />
          {confirmCancel && (
            <div role="alertdialog" className="lq-export-confirm">
              <p>{t('rendering.confirmCancel')}</p>
              <button type="button" onClick={() => setConfirmCancel(false)}>
                {t('actions.keepRendering')}
              </button>
              <button
                type="button"
                className="lq-danger"
                onClick={() => {
                  setConfirmCancel(false);
                  cancelExport();
                }}
              >
                {t('actions.deletePartial')}
              </button>
            </div>
          )}
        </div>
      )}
      {view === 'done' && result?.status === 'done' && (
        <div className="lq-export-body lq-export-done">
          <p className="lq-export-done-name">{lastComponent(result.outputPath)}</p>
          {result.replacedExisting && <p>{t('done.replaced')}</p>}
          <p className="lq-export-done-facts">
            {formatMegabytes(result.bytes)} · {formatClock(result.totalDuration)}
          </p>
          <ExportDonePath path={result.outputPath} />
          <SettingsSummary facts={session.summary} />
        </div>
      )}
      {view === 'error' && result?.status === 'failed' && (
        <div className="lq-export-body lq-export-error" role="alert">
          <h3>{t('error.title')}</h3>
          <p className="lq-export-error-message">{result.message}</p>
        </div>
      )}
      <footer className="lq-dialog-footer">
        {view === 'settings' && (
          <>
            <p className="lq-export-summary">
              {summaryLine([FORMAT_LABELS[settings.container], t(`quality.${presets.preset}`), encoder ? t(`encoderMetadata.${encoder}.name`) : null, soundText(settings, presets.output), estimate])}
            </p>
            <button type="button" onClick={close}>
              {t('actions.cancel')}
            </button>
            <button type="button" className="lq-primary lq-export-start" disabled={!desktop || target === null || tooSmall} onClick={() => void start()}>
              {t('actions.export', { format: FORMAT_LABELS[settings.container] })}
            </button>
          </>
        )}
        {view === 'rendering' && (
          <>
            {desktop && (
              <button type="button" title={t('actions.minimizeTitle')} onClick={() => void invoke('minimize_main_window').catch(() => undefined)}>
                {t('actions.minimize')}
              </button>
            )}
            <button type="button" className="lq-export-cancel" onClick={() => setConfirmCancel(true)}>
              {t('actions.cancelExport')}
            </button>
          </>
        )}
        {view === 'error' && (
          <button type="button" onClick={clearExportResult}>
            {t('actions.backToSettings')}
          </button>
        )}
        {(view === 'done' || view === 'error') && (
          <button type="button" className="lq-primary" onClick={close}>
            {t('actions.close')}
          </button>
        )}
      </footer>
    </Modal>
  );
}
