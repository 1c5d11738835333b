// How far an assistant's review of one footage folder has come: its steps, the progress of the
// current one, the clip it is looking at with the frames it was shown, what it noted last, and a
// tile per clip.

import type { TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';
import { convertFileSrc } from '../../core/localFile';
import type { ProjectSource } from '../../project/model/sources';
import { ClipPoster } from './ClipPoster';
import { formatClock } from '../../ui/format';
import {
  LIVE_STRIP_FRAMES,
  SAID_OBSERVATIONS,
  liveStripIndices,
  reviewProgress,
  reviewSteps,
  splitMediaPath,
  tileStateOf,
  withoutExtension,
  type ClipNote,
  type FootageReview,
  type ReviewClip,
  type TileState,
} from '../workspace/reviewModel';

const K = 'footageReview.';

function NoteSummary({ note }: { note: ClipNote }) {
  const { t } = useTranslation('editor');
  const skip = note.skip?.kind === 'duplicate' ? t(`${K}duplicateOf`, { name: note.skip.of }) : note.skip?.reason;
  const observations = note.observations.slice(0, SAID_OBSERVATIONS);
  const plain = !note.description && observations.length === 0 && !skip;
  return (
    <div className="footageReview__note">
      {note.description && <p>{note.description}</p>}
      {observations.length > 0 && (
        <ul>
          {observations.map((o) => (
            <li key={`${o.second}:${o.text}`}>
              <span className="footageReview__time">{formatClock(o.second)}</span> {o.text}
            </li>
          ))}
        </ul>
      )}
      {skip && <p className="footageReview__skip">{skip}</p>}
      {plain && note.handling && <p>{note.handling}</p>}
    </div>
  );
}

function tileLine(clip: ReviewClip, state: TileState | undefined, t: TFunction<'editor'>): string {
  const skip = clip.note?.skip;
  if (state === 'watching') return t(`${K}tileWatching`);
  if (skip?.kind === 'duplicate') return t(`${K}duplicateOf`, { name: skip.of });
  if (skip?.reason) return skip.reason;
  if (clip.note?.description) return clip.note.description;
  return state === 'waiting' ? t(`${K}tileWaiting`) : t(`${K}tileWatched`);
}

interface ClipTileProps {
  clip: ReviewClip;
  state: TileState | undefined;
  watching: boolean;
  source: ProjectSource | undefined;
}

function ClipTile({ clip, state, watching, source }: ClipTileProps) {
  const { t } = useTranslation('editor');
  const skip = clip.note?.skip;
  const badge = skip?.kind === 'duplicate' ? t(`${K}badgeDuplicate`) : skip ? t(`${K}badgeUnusable`) : state ? null : t(`${K}badgeNotPicked`);
  const line = tileLine(clip, state, t);
  const title = [clip.name, line, skip?.reason].filter(Boolean).join(' · ');
  return (
    <li className="footageReview__tile" data-state={state ?? 'out'} data-clip={clip.name} title={title}>
      <ClipPoster clip={clip} source={source} />
      {badge && <span className="footageReview__badge">{badge}</span>}
      {watching && (
        <span className="footageReview__watchedBar" aria-hidden="true">
          <span style={{ width: `${Math.round(clip.watched * 100)}%` }} />
        </span>
      )}
      <span className="footageReview__tileName">{withoutExtension(clip.name)}</span>
      <span className="footageReview__tileLine">{line}</span>
    </li>
  );
}

function NowWatching({ review }: { review: FootageReview }) {
  const { t } = useTranslation('editor');
  const live = review.live!;
  const clip = review.clips.find((c) => c.name === live.file)!;
  const latest = live.frames.at(-1);
  const total = review.counts.total;
  const n = Math.min(total, review.counts.watched + (clip.fullyWatched ? 0 : 1));
  const stateText = !clip.fullyWatched
    ? t(`${K}lookingAt`, { at: formatClock(latest?.second ?? 0), length: formatClock(live.durationSec) })
    : clip.note
      ? t(`${K}noteSaved`)
      : t(`${K}writingNote`);
  const byIndex = new Map(live.frames.map((f) => [f.index, f]));
  const strip = liveStripIndices(live.frameCount, latest?.index ?? 0);
  const said = clip.note ? { clip, heading: t(`${K}whatItSaw`, { name: withoutExtension(clip.name) }) } : review.latestNote ? { clip: review.latestNote, heading: t(`${K}lastClip`, { name: withoutExtension(review.latestNote.name) }) } : undefined;
  return (
    <section className="footageReview__now" aria-label={t(`${K}nowWatching`)}>
      <h3>{t(`${K}nowWatching`)}</h3>
      {latest && (
        <figure className="footageReview__latest">
          <img src={convertFileSrc(latest.path)} alt="" />
          <figcaption>{formatClock(latest.second)}</figcaption>
        </figure>
      )}
      <p className="footageReview__nowLine">
        {t(`${K}clipOf`, { n, total })} · {withoutExtension(clip.name)} · {stateText}
      </p>
      <ol className="footageReview__strip" data-first={strip[0]} data-last={strip.at(-1)} aria-label={t(`${K}frames`, { count: Math.min(live.frameCount, LIVE_STRIP_FRAMES) })}>
        {strip.map((index) => {
          const frame = byIndex.get(index);
          return (
            <li key={index} data-index={index} data-arrived={frame ? 'true' : undefined} data-latest={frame && frame === latest ? 'true' : undefined}>
              {frame && <img src={convertFileSrc(frame.path)} alt="" loading="lazy" />}
            </li>
          );
        })}
      </ol>
      <div className="footageReview__said">
        {said ? (
          <>
            <h4>{said.heading}</h4>
            <NoteSummary note={said.clip.note!} />
          </>
        ) : (
          <p className="lq-hint">{t(`${K}saidEmpty`)}</p>
        )}
      </div>
    </section>
  );
}

export interface FootageReviewViewProps {
  review: FootageReview;
  /** The project's source of a clip file, whose poster the tile shows. */
  sourceFor?(path: string): ProjectSource | undefined;
  /** The file the assistant's session names, for when no live view says what it looks at. */
  sessionFile?: string | null;
}

export function FootageReviewView({ review, sourceFor, sessionFile }: FootageReviewViewProps) {
  const { t } = useTranslation('editor');
  const { step, counts, folderName } = review;
  const steps = reviewSteps(review.talking);
  const current = steps.indexOf(step);
  const planning = step === 'plan' || step === 'building';
  const progress = reviewProgress(review);
  const lookingAt = review.live?.file ?? (sessionFile ? (splitMediaPath(sessionFile)?.name ?? sessionFile) : undefined);
  const tiles = review.clips.map((clip) => ({ clip, state: tileStateOf(clip, step, lookingAt) }));
  const watchingLive = step === 'watching' && review.live !== undefined;
  const tileList = (list: typeof tiles) => (
    <ul className="footageReview__tiles">
      {list.map(({ clip, state }) => (
        <ClipTile key={clip.name} clip={clip} state={state} watching={step === 'watching' && clip.name === lookingAt} source={sourceFor?.(clip.path)} />
      ))}
    </ul>
  );
  const using = tiles.filter((tile) => tile.state !== undefined);
  const leaving = tiles.filter((tile) => tile.state === undefined);
  return (
    <section className="footageReview" aria-label={t(`${K}label`, { folder: folderName })} data-step={step} title={review.folder}>
      <header>
        <h3>{planning ? t(`${K}planReady`, { folder: folderName }) : t(`${K}reviewing`, { folder: folderName })}</h3>
        <p>{step === 'watching' ? t(`${K}watchedOf`, { watched: counts.watched, total: counts.total }) : t(`${K}clipCount`, { count: counts.total })}</p>
      </header>
      <ol className="footageReview__steps" aria-label={t(`${K}steps`)}>
        {steps.map((id, i) => {
          const state = step === 'building' || i < current ? 'done' : i === current ? 'now' : 'todo';
          return (
            <li key={id} data-state={state}>
              {state === 'done' && <span aria-hidden="true">✓ </span>}
              {t(`${K}step.${id}`)}
              {state === 'now' && id === 'watching' ? ` ${counts.watched}/${counts.total}` : ''}
            </li>
          );
        })}
      </ol>
      {progress !== undefined && (
        <div className="footageReview__progress" role="progressbar" aria-label={t(`${K}progress`)} aria-valuenow={Math.round(progress * 1000) / 10} aria-valuemin={0} aria-valuemax={100}>
          <span style={{ width: `${(progress * 100).toFixed(1)}%` }} />
        </div>
      )}
      {watchingLive && <NowWatching review={review} />}
      {planning ? (
        <>
          <h4>{t(`${K}using`, { n: using.length })}</h4>
          {tileList(using)}
          <h4>{t(`${K}leavingOut`, { n: leaving.length })}</h4>
          {tileList(leaving)}
        </>
      ) : (
        <>
          {watchingLive && <h4>{t(`${K}allClips`, { n: tiles.length })}</h4>}
          {tileList(tiles)}
        </>
      )}
    </section>
  );
}
