// The "Captions" left view: what each file's captions come from, an older whole-edit subtitle file,
// whether captions show, a sample drawn as the picture draws it, and the captions' look.

import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { lastComponent } from '../../project/model/paths';
import { isDefaultCaptionSettings, type CaptionStyle } from '../../project/model/captionSettings';
import type { CaptionCue } from '../../project/model/captionCues';
import { CaptionLayer } from '../stage/CaptionLayer';
import type { PaneProps } from '../workspace/paneProps';
import { useTranscriptFiles } from '../workspace/useTranscriptFiles';
import { requestInspectorSection } from '../workspace/inspectorReveal';
import { useWorkspace, type Workspace } from '../workspace/useWorkspace';
import { applyCaptionPatch, captionFileRows, panelIsEmpty, visibilityOf, type CaptionFileRow } from '../workspace/captions/captionsModel';
import { CaptionStyleEditor } from './CaptionStyleEditor';
import './captionsPanel.css';

const SAMPLE: CaptionCue = {
  start: 0,
  end: 2,
  text: 'Caption\npreview',
  words: [
    { text: 'Caption', start: 0, end: 1 },
    { text: 'preview', start: 1, end: 2 },
  ],
  lineBreaks: [1],
};

const SAMPLE_FRAME = { width: 300, height: 300 };

function EmptyState({ ws }: { ws: Workspace }) {
  const { t } = useTranslation('editor');
  const status = ws.projectTxStatus;
  if (status === 'extracting' || status === 'transcribing') {
    const title = ws.projectTxDetail || t(status === 'extracting' ? 'captionsPanel.empty.preparing' : 'captionsPanel.empty.transcribing');
    return (
      <div className="captionsPanel__empty" data-empty-state="transcribing">
        <h3>{title}</h3>
        <progress max={100} value={Math.round(ws.projectTxFraction * 100)} aria-label={title} />
        <p>{t('captionsPanel.empty.runningText')}</p>
        <button type="button" className="lq-ghost-button" onClick={ws.handleCancelProjectTranscription}>
          {t('captionsPanel.empty.cancel')}
        </button>
      </div>
    );
  }
  if (status === 'failed') {
    const addKey = ws.projectTxError === 'missing-key';
    return (
      <div className="captionsPanel__empty" data-empty-state="failed">
        <h3>{t('captionsPanel.empty.failedTitle')}</h3>
        <p role="alert">{ws.projectTxDisplayError}</p>
        {addKey ? (
          <button type="button" className="lq-primary-button" onClick={ws.onOpenTranscriptionSettings}>
            {t('captionsPanel.empty.addKey')}
          </button>
        ) : (
          <div className="captionsPanel__actions">
            <button type="button" className="lq-primary-button" onClick={ws.handleRetryProjectTranscription}>
              {t('captionsPanel.empty.retry')}
            </button>
            <SettingsButton ws={ws} />
          </div>
        )}
      </div>
    );
  }
  const onTimeline = ws.clips.length + ws.liftedClips.length > 0;
  if (!onTimeline) {
    const key = ws.sources.length === 0 ? 'noMedia' : 'noClips';
    return (
      <div className="captionsPanel__empty" data-empty-state={key}>
        <h3>{t(`captionsPanel.empty.${key}Title`)}</h3>
        <p>{t(`captionsPanel.empty.${key}Text`)}</p>
        <button type="button" className="lq-primary-button" onClick={() => ws.onActivitySelect('media')}>
          {t('captionsPanel.empty.openMedia')}
        </button>
      </div>
    );
  }
  return (
    <div className="captionsPanel__empty" data-empty-state="noCaptions">
      <h3>{t('captionsPanel.empty.noCaptionsTitle')}</h3>
      <p>{t('captionsPanel.empty.noCaptionsText')}</p>
      <div className="captionsPanel__actions">
        <button
          type="button"
          className="lq-primary-button"
          disabled={ws.busy || ws.addingMedia}
          onClick={() => {
            ws.onActivitySelect('transcript');
            ws.handleTranscribeProject();
          }}
        >
          {t('captionsPanel.empty.transcribe')}
        </button>
        <SettingsButton ws={ws} />
      </div>
      <p className="lq-hint">{ws.transcriptionHint.shortText}</p>
    </div>
  );
}

function SettingsButton({ ws }: { ws: Workspace }) {
  const label = ws.transcriptionHint.actionLabel;
  return (
    <button type="button" className="lq-ghost-button" title={label} aria-label={label} onClick={ws.onOpenTranscriptionSettings}>
      ⚙
    </button>
  );
}

function FileList({ ws, rows }: { ws: Workspace; rows: readonly CaptionFileRow[] }) {
  const { t } = useTranslation('editor');
  if (rows.length === 0) return null;
  const selected = new Set(ws.clipSelection.map((entry) => entry.clipId));
  const choose = (row: CaptionFileRow) => {
    const single = ws.clipSelection.length === 1 && row.clipIds.includes(ws.clipSelection[0]!.clipId);
    if (!single) ws.setClipSelection([{ clipId: row.clipIds[0]!, lane: null }]);
    if (ws.inspectorCollapsed) ws.setInspectorCollapsed(false);
    requestInspectorSection('captions');
  };
  return (
    <section className="captionsPanel__files" aria-label={t('captionsPanel.filesTitle')}>
      <h3>{t('captionsPanel.filesTitle')}</h3>
      <ul>
        {rows.map((row) => {
          const name = lastComponent(row.source.sourcePath);
          const what = row.name || t(`captionsPanel.kinds.${row.kind}`);
          return (
            <li key={row.source.id}>
              <button
                type="button"
                className="captionsPanel__file"
                data-kind={row.kind}
                data-source-id={row.source.id}
                aria-pressed={row.clipIds.some((id) => selected.has(id))}
                aria-label={t('captionsPanel.fileLabel', { name, what })}
                onClick={() => choose(row)}
              >
                <span className="captionsPanel__fileName">{name}</span>
                <span className="captionsPanel__fileKind">{what}</span>
              </button>
            </li>
          );
        })}
      </ul>
      <p className="lq-hint">{t('captionsPanel.filesHint')}</p>
    </section>
  );
}

function ImportedBlock({ ws, locked }: { ws: Workspace; locked: boolean }) {
  const { t } = useTranslation('editor');
  const files = useTranscriptFiles();
  const imported = ws.captions.imported;
  if (!imported) return null;
  return (
    <section className="captionsPanel__imported" data-captions-imported>
      <h3>{imported.name}</h3>
      <p className="lq-hint">{t('captionsPanel.importedNote')}</p>
      <div className="captionsPanel__actions">
        <button type="button" className="lq-ghost-button" disabled={locked} onClick={() => ws.handleChangeCaptions({ imported: null })}>
          {t('captionsPanel.removeImported')}
        </button>
        {(['srt', 'vtt'] as const).map((format) => (
          <button key={format} type="button" className="lq-ghost-button" disabled={locked} onClick={() => files.exportSubtitles(format)}>
            {t('captionsPanel.saveFormat', { format: format.toUpperCase() })}
          </button>
        ))}
      </div>
    </section>
  );
}

function Sample({ style }: { style: CaptionStyle }) {
  const { t } = useTranslation('editor');
  return (
    <section className="captionsPanel__sample" aria-label={t('captionsPanel.sampleLabel')}>
      <h3>{t('captionsPanel.sampleTitle')}</h3>
      <div className="captionsPanel__stage" style={SAMPLE_FRAME}>
        <CaptionLayer caption={{ cue: SAMPLE, word: 1 }} style={{ ...style, position: 50 }} frame={SAMPLE_FRAME} />
      </div>
    </section>
  );
}

export function CaptionsPanel(_: PaneProps) {
  const { t } = useTranslation('editor');
  const ws = useWorkspace();
  const { captions, captionsAvailable: available } = ws;
  const [trying, setTrying] = useState<Partial<CaptionStyle> | null>(null);
  const words = ws.speechDocument?.words.length ?? ws.storylineWords.projectTranscript?.words.length ?? 0;
  const facts = { hasWords: words > 0, available };
  const rows = useMemo(() => captionFileRows(captions, ws.sources, [...ws.clips, ...ws.liftedClips]), [captions, ws.sources, ws.clips, ws.liftedClips]);
  const transcribing = ws.projectTxStatus === 'extracting' || ws.projectTxStatus === 'transcribing';
  const locked = ws.busy || ws.addingMedia || transcribing;
  const preview = (patch: Partial<CaptionStyle> | null) => {
    setTrying(patch);
    ws.handlePreviewCaptions(patch);
  };
  const shownStyle = useMemo(() => {
    const style = trying ? applyCaptionPatch(captions, { style: trying }).style : captions.style;
    return captions.imported ? { ...style, highlight: null } : style;
  }, [captions, trying]);

  if (panelIsEmpty(captions, facts)) {
    return (
      <div className="captionsPanel" data-panel="captions">
        <EmptyState ws={ws} />
      </div>
    );
  }
  const visibility = visibilityOf(captions, facts);
  const hasRecord = !isDefaultCaptionSettings(captions);
  return (
    <div className="captionsPanel" data-panel="captions">
      <FileList ws={ws} rows={rows} />
      <ImportedBlock ws={ws} locked={locked} />
      <section className="captionsPanel__visibility" aria-label={t('captionsPanel.visibilityLabel')}>
        <label className="lq-switch-row">
          <input
            type="checkbox"
            role="switch"
            className="captionsPanel__show"
            checked={visibility.on}
            disabled={visibility.disabled || ws.busy}
            onChange={(event) => ws.handleChangeCaptions({ enabled: event.currentTarget.checked })}
          />
          <span>{t('captionsPanel.show')}</span>
        </label>
        {visibility.note && (
          <p className="lq-hint" data-captions-note={visibility.note}>
            {t(`captionsPanel.notes.${visibility.note}`)}
          </p>
        )}
      </section>
      {visibility.styleEditor && <Sample style={shownStyle} />}
      {visibility.styleEditor ? (
        <CaptionStyleEditor
          style={captions.style}
          imported={captions.imported !== undefined}
          disabled={ws.busy}
          onChange={(patch) => {
            setTrying(null);
            ws.handleChangeCaptions({ style: patch });
          }}
          onPreview={preview}
        />
      ) : (
        !hasRecord && !facts.hasWords && <p className="lq-hint">{t('captionsPanel.transcribeFirst')}</p>
      )}
    </div>
  );
}
