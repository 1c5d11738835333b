// The silence tool's panel: why the first media file cannot be scanned, the measurement's progress,
// or, once it is ready, the navigator over the silences, the timeline and playback switches, the
// settings, the summary, the review list and the remove action.

import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { undoKeys } from '../../shell/shortcuts/shortcutMap';
import { formatDurationShort } from '../../ui/format';
import { blurAfterClick } from '../../ui/interaction';
import { undoHint } from '../workspace/historySteps';
import { useWorkspace } from '../workspace/useWorkspace';
import { AUTO_SCAN_MAX_SEC } from '../workspace/silence/detect';
import { MarkSwitches } from '../kit/MarkSwitches';
import { SilenceSettings } from './SilenceSettings';
import { formatSilenceStart, type Silence } from '../workspace/silence/silenceState';
import './silence.css';
import { SkipBackIcon, SkipForwardIcon } from '../../ui/icons';

const PAGE = 500;

/** A button's click that leaves no focus ring behind after a mouse press. */
const press = (action: () => void) => (event: { currentTarget: EventTarget | null; detail: number }) => {
  blurAfterClick(event);
  action();
};

function Navigator({ silences, current, go }: { silences: readonly Silence[]; current: number; go(index: number): void }) {
  const { t } = useTranslation('editor');
  const count = silences.length;
  const at = count === 0 ? 0 : current + 1;
  const step = (label: string, symbol: ReactNode, index: number, disabled: boolean) => (
    <button type="button" className="lq-ghost-button" aria-label={label} title={label} disabled={disabled} onClick={press(() => go(index))}>
      {symbol}
    </button>
  );
  return (
    <div className="silenceNavigator" role="group" aria-label={t('silencePanel.navigator')}>
      {step(t('silencePanel.first'), <SkipBackIcon />, 0, count === 0 || current <= 0)}
      {step(t('silencePanel.previous'), '◀', current - 1, count === 0 || current <= 0)}
      <span className="silenceNavigator__count">{t('silencePanel.counter', { current: at, count })}</span>
      {step(t('silencePanel.next'), '▶', current + 1, count === 0 || current >= count - 1)}
      {step(t('silencePanel.last'), <SkipForwardIcon />, count - 1, count === 0 || current >= count - 1)}
    </div>
  );
}

function RangeList(props: { silences: readonly Silence[]; spared: ReadonlySet<string>; currentId: string | null; toggle(id: string): void; play(s: Silence): void }) {
  const { t } = useTranslation('editor');
  const { silences, currentId } = props;
  const index = Math.max(0, silences.findIndex((s) => s.id === currentId));
  const from = Math.floor(index / PAGE) * PAGE;
  const shown = silences.slice(from, from + PAGE);
  return (
    <>
      {silences.length > PAGE && (
        <p className="lq-hint">{t('silenceRangeList.showing', { from: from + 1, to: from + shown.length, count: silences.length })}</p>
      )}
      <ul className="silenceRangeList" aria-label={t('silenceRangeList.label')}>
        {shown.map((silence) => {
          const kept = props.spared.has(silence.id);
          return (
            <li key={silence.id} className="silenceRangeList__row" data-silence-id={silence.id} data-kept={kept || undefined} data-current={silence.id === currentId || undefined}>
              <input
                type="checkbox"
                checked={!kept}
                aria-label={t('silenceRangeList.remove', { start: formatSilenceStart(silence.start) })}
                onChange={() => props.toggle(silence.id)}
              />
              <button type="button" className="silenceRangeList__play" onClick={press(() => props.play(silence))}>
                <span>{formatSilenceStart(silence.start)}</span>
                <span className="lq-hint">{formatDurationShort(silence.end - silence.start)}</span>
              </button>
            </li>
          );
        })}
      </ul>
    </>
  );
}

export function SilencePanel({ active }: { active: boolean }) {
  const { t } = useTranslation('editor');
  const ws = useWorkspace();
  const { silenceScan: scan, silenceSource, armSilenceTool, activeSilences, pendingSilences, sparedSilenceIds: spared, silenceSummary: summary } = ws;
  useEffect(() => {
    if (active) armSilenceTool();
  }, [active, armSilenceTool]);
  const [currentId, setCurrentId] = useState<string | null>(null);
  const currentIndex = Math.max(0, activeSilences.findIndex((s) => s.id === currentId));
  const go = (index: number) => {
    const silence = activeSilences[index];
    if (!silence) return;
    setCurrentId(silence.id);
    ws.seekToSilence(silence);
  };
  // A row plays from just before its silence.
  const playFrom = (silence: Silence) => {
    setCurrentId(silence.id);
    ws.seekToSilence(silence);
    if (!ws.playhead.isPlaying()) ws.playhead.transport()?.togglePlay();
  };
  const activeSec = useMemo(() => activeSilences.reduce((sum, s) => sum + (s.end - s.start), 0), [activeSilences]);
  const source = silenceSource.source;

  let body: React.ReactNode;
  if (!source || silenceSource.clipCount === 0) body = <p className="lq-hint">{t('silencePanel.addFileHint')}</p>;
  else if (silenceSource.soundDeletedClips === silenceSource.clipCount)
    body = <p className="lq-hint">{t(silenceSource.clipCount === 1 ? 'silencePanel.audioDeletedOne' : 'silencePanel.audioDeletedMany')}</p>;
  else if (source.info.hasAudio === false)
    body = <p className="lq-hint">{t(source.info.isImage ? 'silencePanel.stillNoAudio' : 'silencePanel.videoNoAudio')}</p>;
  else if (scan.status === 'unavailable') body = <p className="lq-hint">{scan.error ?? t('silencePanel.cannotScan')}</p>;
  else if (scan.status === 'analysing') {
    const percent = Math.round(scan.fraction * 100);
    body = (
      <div className="silenceProgress">
        <div
          className="silenceProgress__bar"
          role="progressbar"
          aria-label={t('silencePanel.measuring')}
          aria-valuemin={0}
          aria-valuemax={100}
          {...(scan.fraction > 0 ? { 'aria-valuenow': percent } : {})}
        >
          <span style={{ width: scan.fraction > 0 ? `${percent}%` : undefined }} data-indeterminate={scan.fraction > 0 ? undefined : true} />
        </div>
        <p className="lq-hint">{scan.fraction > 0 ? t('silencePanel.measuringPercent', { percent }) : t('silencePanel.measuring')}</p>
        <button type="button" onClick={press(scan.cancel)}>
          {t('silencePanel.cancel')}
        </button>
      </div>
    );
  } else if (scan.status === 'error')
    body = (
      <div className="silenceError">
        <p className="lq-danger-text" role="alert">
          {scan.error}
        </p>
        <button type="button" onClick={press(scan.analyse)}>
          {t('silencePanel.tryAgain')}
        </button>
      </div>
    );
  else if (scan.status === 'idle')
    body = (
      <div className="silenceIdle">
        <p className="lq-hint">
          {scan.duration > AUTO_SCAN_MAX_SEC && !scan.cancelled
            ? t('silencePanel.longFileHint', { duration: formatDurationShort(scan.duration), limit: formatDurationShort(AUTO_SCAN_MAX_SEC) })
            : t('silencePanel.cancelledHint')}
        </p>
        <button type="button" className="lq-primary" onClick={press(scan.analyse)}>
          {t('silencePanel.analyze')}
        </button>
      </div>
    );
  else {
    const keptCount = pendingSilences.length - activeSilences.length;
    const blipsBlocked = pendingSilences.length === 0 ? 'noSilences' : ws.silenceSettings.minSpeechSec > 0 ? null : 'raiseNoiseThreshold';
    const removeTitle = activeSilences.length === 0 ? t('silencePanel.everySilenceKept') : t('silencePanel.confirmTitle', { undo: undoHint(t, undoKeys() || undefined) });
    body = (
      <>
        <Navigator silences={activeSilences} current={currentIndex} go={go} />
        <MarkSwitches
          marked={ws.silencePreviewOn}
          skipped={ws.silenceSkipOn}
          setMarked={ws.setSilencePreviewOn}
          setSkipped={ws.setSilenceSkipOn}
          texts={{
            mark: t('silencePanel.showOnTimeline'),
            markHint: t(ws.silencePreviewOn ? 'silencePanel.markedHint' : 'silencePanel.untouchedHint'),
            skip: t('silencePanel.skipDuringPlayback'),
            skipHint: t(ws.silenceSkipOn ? 'silencePanel.skippedHint' : 'silencePanel.playAllHint'),
          }}
        />
        <SilenceSettings
          settings={ws.silenceSettings}
          update={ws.updateSilenceSettings}
          showBlips={ws.showAbsorbedBlips}
          setShowBlips={ws.setShowAbsorbedBlips}
          blipsBlocked={blipsBlocked}
        />
        <p className="silenceSummary" data-silence-count={activeSilences.length}>
          {pendingSilences.length === 0 ? (
            t('silencePanel.nothingToRemove')
          ) : (
            <>
              <strong>{activeSilences.length}</strong> {t('silencePanel.summary', { count: activeSilences.length, seconds: activeSec.toFixed(1) })}
              {keptCount > 0 && <> {t('silencePanel.keptCount', { count: keptCount })}</>}
            </>
          )}
        </p>
        {pendingSilences.length > 0 && (
          <>
            <RangeList silences={pendingSilences} spared={spared} currentId={currentId} toggle={ws.toggleSpareSilence} play={playFrom} />
            <div className="silenceActions">
              <button
                type="button"
                className="lq-primary"
                data-silence-remove=""
                title={removeTitle}
                disabled={ws.silenceBusy || ws.busy || activeSilences.length === 0 || !summary.cutsSomething}
                onClick={press(ws.handleConfirmSilences)}
              >
                {ws.silenceBusy ? t('silencePanel.working') : t('silencePanel.removeCount', { count: activeSilences.length, seconds: activeSec.toFixed(1) })}
              </button>
              <button type="button" disabled={activeSilences.length === 0} onClick={press(ws.spareAllSilences)}>
                {t('silencePanel.keepAll')}
              </button>
              <button type="button" disabled={keptCount === 0} onClick={press(ws.restoreAllSilences)}>
                {t('silencePanel.reset')}
              </button>
            </div>
            {summary.skippedRanges > 0 && <p className="lq-hint">{t('silencePanel.skippedCount', { count: summary.skippedRanges })}</p>}
          </>
        )}
      </>
    );
  }

  return (
    <div className="silencePanel" data-scan-status={scan.status}>
      <p className="silencePanel__lede">{t('silencePanel.lede')}</p>
      {body}
    </div>
  );
}
