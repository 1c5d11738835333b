// The live preview of a project card: the project's whole edit played muted and looping in a
// read-only stage of the editor's preview engine, from its start while the card is pointed at. Its
// saved sources are checked (and refreshed where the file changed) before anything plays. It tells
// the card once its pictures are drawn, so the card shows it only then.

import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { isDesktop } from '../core';
import { ffmpegRunner } from '../media/ffmpegRunner';
import { verifySavedSources } from '../media/mediaSources';
import { EFFECT_SOURCE_ID, TEXT_SOURCE_ID } from '../project/model/clips';
import type { ProjectDocument } from '../project/model/document';
import type { ProjectSource } from '../project/model/sources';
import { projectStore } from '../shell/useProjectStore';
import { usePreviewStage } from '../editor/stage/PreviewStage';
import type { StorylineWords } from '../editor/transcript/speechDocument';
import { createPlayheadStore } from '../editor/workspace/playheadStore';

export interface CardPreviewProps {
  projectId: string;
  name: string;
  /** The card is pointed at: play from the start; otherwise rest at the start. */
  active: boolean;
  /** Once per mount, when the preview's pictures are drawn (at once for an edit without pictures). */
  onReady(): void;
}

type Loaded = { kind: 'loading' } | { kind: 'failed' } | { kind: 'ready'; document: ProjectDocument; sources: ProjectSource[] };

/** The project as stored, with its sources checked against their files. */
async function loadPreview(projectId: string): Promise<{ document: ProjectDocument; sources: ProjectSource[] }> {
  const project = await projectStore().find(projectId);
  if (!project) throw new Error(`project ${projectId} is gone`);
  const document = project.transcript;
  const runner = isDesktop() ? await ffmpegRunner().catch(() => undefined) : undefined;
  const checked = await verifySavedSources(runner, document.sources, new Set());
  return { document, sources: checked.sources };
}

const pictured = (source: ProjectSource | undefined) => source?.info.hasVideo === true || source?.info.isImage === true;

/** An edit whose clips only make sound: no picture among its sources and no text or effect above. */
export function soundOnly(document: ProjectDocument, sources: readonly ProjectSource[]): boolean {
  const byId = new Map(sources.map((s) => [s.id, s]));
  const lifted = document.liftedClips ?? [];
  if (lifted.some((c) => c.sourceId === TEXT_SOURCE_ID || c.sourceId === EFFECT_SOURCE_ID)) return false;
  return [...document.clips, ...lifted].every((c) => !pictured(byId.get(c.sourceId)));
}

/**
 * Whether the stage shows what it should: an edit without pictures at once; else at least one shown
 * video or image element with a source, and every such element with its picture (a video not
 * seeking, with data and a width; an image complete with a width).
 */
export function picturesDrawn(viewport: HTMLElement, pictures: boolean): boolean {
  if (!pictures) return true;
  const shown = [...viewport.querySelectorAll<HTMLVideoElement | HTMLImageElement>('video, img')].filter((element) => {
    const style = getComputedStyle(element);
    return style.visibility !== 'hidden' && style.display !== 'none' && (element instanceof HTMLVideoElement ? element.currentSrc : element.src) !== '';
  });
  return shown.length > 0 && shown.every((element) =>
    element instanceof HTMLVideoElement
      ? !element.seeking && element.readyState >= 2 && element.videoWidth > 0
      : element.complete && element.naturalWidth > 0,
  );
}

export default function CardPreview({ projectId, name, active, onReady }: CardPreviewProps) {
  const { t } = useTranslation('projects');
  const [loaded, setLoaded] = useState<Loaded>({ kind: 'loading' });
  useEffect(() => {
    let current = true;
    loadPreview(projectId).then(
      (preview) => current && setLoaded({ kind: 'ready', ...preview }),
      (error: unknown) => {
        console.warn('[projects] preview could not be prepared', error);
        if (current) setLoaded({ kind: 'failed' });
      },
    );
    return () => {
      current = false;
    };
  }, [projectId]);

  const empty = loaded.kind === 'ready' && loaded.document.clips.length + (loaded.document.liftedClips?.length ?? 0) === 0;
  useEffect(() => {
    if (empty) onReady();
  }, [empty, onReady]);

  if (loaded.kind === 'loading') return <div className="lq-card-preview" role="status" aria-label={t('home.card.loadingPreview', { name })} />;
  if (loaded.kind === 'failed') return <PreviewUnavailable name={name} />;
  if (empty) return <div className="lq-card-preview lq-card-preview-note">{t('home.card.emptyTimeline')}</div>;
  return <PreviewStageOf name={name} document={loaded.document} sources={loaded.sources} active={active} onReady={onReady} />;
}

function PreviewUnavailable({ name }: { name: string }) {
  const { t } = useTranslation('projects');
  return (
    <div className="lq-card-preview lq-card-preview-note" aria-label={t('home.card.previewUnavailableFor', { name })}>
      {t('home.card.previewUnavailable')}
    </div>
  );
}

const NO_WORDS: StorylineWords = { projectTranscript: null, cutIds: [], trimmedGapIds: [] };

interface StageProps {
  name: string;
  document: ProjectDocument;
  sources: ProjectSource[];
  active: boolean;
  onReady(): void;
}

/** The frame of the edit's canvas fitted inside the card. */
function useFittedFrame(output: { width: number; height: number }) {
  const holder = useRef<HTMLDivElement>(null);
  const [area, setArea] = useState({ width: 0, height: 0 });
  useEffect(() => {
    const element = holder.current;
    if (!element) return;
    const measure = () => setArea({ width: element.clientWidth, height: element.clientHeight });
    measure();
    if (typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  const scale = output.width > 0 && output.height > 0 ? Math.min(area.width / output.width, area.height / output.height) : 0;
  return { holder, box: { width: Math.round(output.width * scale), height: Math.round(output.height * scale) } };
}

function PreviewStageOf({ name, document, sources, active, onReady }: StageProps) {
  const { t } = useTranslation('projects');
  const [playhead] = useState(() => createPlayheadStore(0));
  const { holder, box } = useFittedFrame(document.output);
  const [words] = useState<StorylineWords>(() =>
    document.projectTranscript
      ? { projectTranscript: document.projectTranscript, cutIds: document.cutIds, trimmedGapIds: document.trimmedGapIds }
      : NO_WORDS,
  );
  const stage = usePreviewStage({
    clips: document.clips,
    liftedClips: document.liftedClips ?? [],
    headGapSec: document.headGapSec ?? 0,
    sources,
    storylineWords: words,
    output: document.output,
    playhead,
    box,
  });
  const { engine, time } = stage;
  const [failed, setFailed] = useState(false);

  // Muted from the start: a card never makes a sound.
  const { muted, toggleMute } = engine;
  useEffect(() => {
    if (!muted) toggleMute();
  }, [muted, toggleMute]);

  // Pointed at: from the start, playing, and again from the start at the end; let go: back at the start.
  const { playing, togglePlay, seekToTime, duration } = engine;
  useEffect(() => {
    seekToTime(0);
    if (active !== playing) togglePlay();
    // Only the change of `active` starts or stops the play; the end below restarts it.
  }, [active]);
  useEffect(() => {
    if (active && !playing && duration > 0 && time >= duration - 0.001) {
      seekToTime(0);
      togglePlay();
    }
  }, [active, playing, time, duration, seekToTime, togglePlay]);

  // Ready once its pictures are drawn, checked at every frame from the start.
  const sound = soundOnly(document, sources);
  const latest = useRef({ stage, onReady, sound });
  latest.current = { stage, onReady, sound };
  useEffect(() => {
    let frame = 0;
    const check = () => {
      const { stage: now, onReady: ready, sound: noPictures } = latest.current;
      const viewport = now.viewport.current;
      if (viewport && picturesDrawn(viewport, !noPictures)) {
        ready();
        return;
      }
      frame = requestAnimationFrame(check);
    };
    frame = requestAnimationFrame(check);
    return () => cancelAnimationFrame(frame);
  }, []);

  // A source that cannot be played leaves the card's own picture, with a word.
  useEffect(() => {
    const viewport = stage.viewport.current;
    if (!viewport) return;
    const onError = (event: Event) => {
      if (event.target instanceof HTMLVideoElement || event.target instanceof HTMLImageElement) setFailed(true);
    };
    viewport.addEventListener('error', onError, true);
    return () => viewport.removeEventListener('error', onError, true);
  }, [stage.viewport]);

  if (failed) return <PreviewUnavailable name={name} />;
  return (
    <div ref={holder} className="lq-card-preview" aria-label={t('home.card.timelinePreview', { name })}>
      <div className="videoPictureViewport lq-card-preview-stage" ref={stage.viewport} style={{ width: box.width, height: box.height }}>
        {stage.layers}
      </div>
      {sound && <span className="lq-card-preview-sound" aria-hidden="true">♪</span>}
    </div>
  );
}
