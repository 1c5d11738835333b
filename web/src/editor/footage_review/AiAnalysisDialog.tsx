// The AI analysis dialog: what assistants noted on every clip of the project's footage folders, with
// the plans they proposed and a player per clip, and the list of every change an assistant made to
// the project.

import { useEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import type { TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';
import type { AiChange } from '../../project/model/aiHistory';
import type { ProjectSource } from '../../project/model/sources';
import { useRecentAiEdits } from '../../assistant/recentAiEdits';
import { AGENT_STARTED_EVENT } from '../../ui/agentActivity';
import { formatClock } from '../../ui/format';
import { Modal, useFocusOnMount } from '../../ui/modal';
import { sourceUses } from '../workspace/sourceUse';
import { useWorkspace } from '../workspace/useWorkspace';
import { closeAiAnalysis, useAiChanges } from '../workspace/aiChanges';
import { analyseFolder, projectNoteFolders, searchAnalysis, type ClipEntry, type FolderAnalysis, type Plan } from './analysisModel';
import { ClipPlayer } from './ClipPlayer';
import { ClipPoster } from './ClipPoster';
import { useFootageReviews } from './reviewCache';
import { withoutExtension, type FootageReview, type Range, type ReviewClip } from '../workspace/reviewModel';

const K = 'footageReview.analysis.';
const SHAPES: Record<string, string> = { landscape: 'horizontal', portrait: 'vertical', square: 'square' };
const CAMERA: Record<string, string> = { static: 'static', pan: 'pan', walk: 'walk', handheld: 'handheld' };

/** The noted folders of a project's sources and its AI changes; nothing is followed while disabled. */
export function useProjectNotes(sources: readonly ProjectSource[], enabled: boolean) {
  const folders = useMemo(() => (enabled ? projectNoteFolders(sources) : []), [sources, enabled]);
  const reviews = useFootageReviews(folders);
  const changes = useAiChanges();
  const noted = useMemo(
    () => reviews.flatMap((review, i) => (review && review.counts.noted > 0 ? [{ folder: folders[i]!, review }] : [])),
    [reviews, folders],
  );
  return { noted, changes, any: noted.length > 0 || changes.length > 0 };
}

interface Picked {
  folder: string;
  name: string;
}

const entriesOf = (analysis: FolderAnalysis) => [
  ...analysis.plans.flatMap((p) => p.groups.flatMap((g) => g.clips)),
  ...analysis.leftOut,
  ...analysis.unnoted,
];

function tileLine(entry: ClipEntry, t: TFunction<'editor'>): string {
  const note = entry.clip.note;
  if (note?.skip?.kind === 'duplicate') return t('footageReview.duplicateOf', { name: note.skip.of });
  return note?.skip?.reason ?? note?.comment ?? note?.subject ?? note?.description ?? t(`${K}notNoted`);
}

interface TileProps {
  entry: ClipEntry;
  source: ProjectSource | undefined;
  used: readonly Range[];
  open: boolean;
  onPick(): void;
}

function Tile({ entry, source, used, open, onPick }: TileProps) {
  const { t } = useTranslation('editor');
  const { clip } = entry;
  const duration = clip.durationSec ?? 0;
  const badge = entry.out ? t(`${K}out.${entry.out}`) : null;
  return (
    <li>
      <button
        type="button"
        className="aiAnalysis__tile"
        data-clip={clip.name}
        data-state={clip.note ? 'reviewed' : 'waiting'}
        aria-pressed={open}
        onClick={onPick}
      >
        <ClipPoster clip={clip} source={source} />
        {badge ? (
          <span className="footageReview__badge">{badge}</span>
        ) : (
          entry.position !== undefined && (
            <span className="aiAnalysis__number" aria-label={t(`${K}clipInPlan`, { n: entry.position })}>
              {entry.position}
            </span>
          )
        )}
        {clip.note && clip.note.flagged.length > 0 && (
          <span className="aiAnalysis__flag" title={t(`${K}hasSkips`)} aria-label={t(`${K}hasSkips`)}>
            !
          </span>
        )}
        {duration > 0 && <span className="aiAnalysis__length">{formatClock(duration)}</span>}
        <span className="aiAnalysis__usedBar" aria-hidden="true">
          {duration > 0 &&
            used.map(([a, b], i) => <span key={i} style={{ left: `${(a / duration) * 100}%`, width: `${((b - a) / duration) * 100}%` }} />)}
        </span>
        <span className="footageReview__tileName">{withoutExtension(clip.name)}</span>
        <span className="footageReview__tileLine">{tileLine(entry, t)}</span>
      </button>
    </li>
  );
}

function Overview({ analysis, hasPlan }: { analysis: FolderAnalysis; hasPlan: boolean }) {
  const { t } = useTranslation('editor');
  const s = analysis.stats;
  const out = s.duplicates + s.unusable + s.notPicked;
  const outParts = [
    s.duplicates > 0 && t(`${K}duplicates`, { count: s.duplicates }),
    s.unusable > 0 && t(`${K}unusableCount`, { count: s.unusable }),
    s.notPicked > 0 && t(`${K}notPickedCount`, { count: s.notPicked }),
  ].filter(Boolean);
  const camera = (label: string) => (CAMERA[label.toLowerCase()] ? t(`${K}camera.${CAMERA[label.toLowerCase()]}`) : label);
  return (
    <dl className="aiAnalysis__overview">
      <div>
        <dt>{t(`${K}footage`)}</dt>
        <dd>{s.footageSeconds > 0 ? formatClock(s.footageSeconds) : '–'}</dd>
        <dd>{t('footageReview.clipCount', { count: s.total })}</dd>
      </div>
      <div>
        <dt>{hasPlan ? t(`${K}inPlan`) : t(`${K}usable`)}</dt>
        <dd>{s.used}</dd>
        {s.usedSeconds > 0 && <dd>{t(`${K}aboutBest`, { length: formatClock(s.usedSeconds) })}</dd>}
      </div>
      <div>
        <dt>{t(`${K}leftOutStat`)}</dt>
        <dd>{out}</dd>
        <dd>{outParts.length > 0 ? outParts.join(' · ') : t(`${K}everyClipUsed`)}</dd>
      </div>
      <div>
        <dt>{t(`${K}partsToSkip`)}</dt>
        <dd>{t(`${K}clipsCount`, { count: s.flagged })}</dd>
        <dd>{t(`${K}clipsMarked`)}</dd>
      </div>
      {s.shots.length > 0 && (
        <div>
          <dt>{t(`${K}shots`)}</dt>
          <dd>{s.shots.slice(0, 6).map((x) => `${x.label} ${x.count}`).join(' · ')}</dd>
        </div>
      )}
      {s.motion.length > 0 && (
        <div>
          <dt>{t(`${K}cameraRow`)}</dt>
          <dd>{s.motion.slice(0, 6).map((x) => `${camera(x.label)} ${x.count}`).join(' · ')}</dd>
        </div>
      )}
      {s.withPeople > 0 && (
        <div>
          <dt>{t(`${K}people`)}</dt>
          <dd>{t(`${K}inShot`, { count: s.withPeople })}</dd>
        </div>
      )}
    </dl>
  );
}

function planOrder(plan: Plan, t: TFunction<'editor'>): string {
  const sequence = plan.sequence;
  if (!sequence) return t(`${K}byPlace`);
  if (sequence.storyOrder && sequence.userRequest) return t(`${K}askedOrder`, { request: sequence.userRequest });
  return sequence.storyOrder ? t(`${K}storyOrder`) : t(`${K}recordedOrder`);
}

interface FolderSectionProps {
  review: FootageReview;
  /** The whole folder's analysis, for its figures. */
  whole: FolderAnalysis;
  /** What the search leaves of it. */
  analysis: FolderAnalysis;
  usedOf(clip: ReviewClip): readonly Range[];
  sourceOf(clip: ReviewClip): ProjectSource | undefined;
  picked: Picked | null;
  onPick(name: string): void;
}

function FolderSection({ review, whole, analysis, usedOf, sourceOf, picked, onPick }: FolderSectionProps) {
  const { t } = useTranslation('editor');
  const sequences = review.sequences;
  const chip = sequences.length === 0 ? t(`${K}noPlan`) : sequences.every((s) => s.confirmed) ? t(`${K}planConfirmed`) : t(`${K}planWaiting`);
  const tiles = (entries: ClipEntry[]) => (
    <ul className="aiAnalysis__tiles">
      {entries.map((entry) => (
        <Tile
          key={entry.clip.name}
          entry={entry}
          source={sourceOf(entry.clip)}
          used={usedOf(entry.clip)}
          open={picked?.folder === review.folder && picked.name === entry.clip.name}
          onPick={() => onPick(entry.clip.name)}
        />
      ))}
    </ul>
  );
  return (
    <section className="aiAnalysis__folder" data-folder={review.folder}>
      <header>
        <h3 title={review.folder}>{review.folderName}</h3>
        <span>{t(`${K}notedOf`, { noted: whole.stats.noted, total: whole.stats.total })}</span>
        <span className="aiAnalysis__chip">{chip}</span>
      </header>
      <Overview analysis={whole} hasPlan={sequences.length > 0} />
      {analysis.plans.map((plan, i) => (
        <div key={plan.sequence?.shape ?? `place${i}`} className="aiAnalysis__plan" data-shape={plan.sequence?.shape}>
          {analysis.plans.length > 1 && plan.sequence && (
            <h4>{SHAPES[plan.sequence.shape] ? t(`${K}shape.${SHAPES[plan.sequence.shape]}`) : plan.sequence.shape}</h4>
          )}
          <p className="lq-hint">{planOrder(plan, t)}</p>
          {plan.groups.map((group) => (
            <div key={group.key} className="aiAnalysis__group" data-group={group.key}>
              <h5>
                {group.number !== undefined && <span className="aiAnalysis__groupNumber">{group.number}</span>}
                {group.name || t(`${K}otherClips`)}
                <span className="lq-hint">
                  {' '}
                  {t(`${K}clipsCount`, { count: group.clips.length })}
                  {group.seconds > 0 ? ` · ${formatClock(group.seconds)}` : ''}
                </span>
              </h5>
              {group.note && <p className="lq-hint">{group.note}</p>}
              {tiles(group.clips)}
            </div>
          ))}
        </div>
      ))}
      {analysis.leftOut.length > 0 && (
        <div className="aiAnalysis__group" data-group="left-out">
          <h5>{t(`${K}leftOut`, { n: analysis.leftOut.length })}</h5>
          {tiles(analysis.leftOut)}
        </div>
      )}
      {analysis.unnoted.length > 0 && (
        <div className="aiAnalysis__group" data-group="unnoted">
          <h5>{t(`${K}notNotedYet`, { n: analysis.unnoted.length })}</h5>
          {tiles(analysis.unnoted)}
        </div>
      )}
    </section>
  );
}

interface DetailProps {
  entry: ClipEntry;
  review: FootageReview;
  planTotal: number;
  source: ProjectSource | undefined;
  used: readonly Range[];
  desktop: boolean;
  onPrevious?: () => void;
  onNext?: () => void;
  onClose(): void;
  onShow(name: string): void;
}

function Detail({ entry, review, planTotal, source, used, desktop, onPrevious, onNext, onClose, onShow }: DetailProps) {
  const { t } = useTranslation('editor');
  const { clip } = entry;
  const note = clip.note;
  const where =
    entry.position !== undefined
      ? [t(`${K}clipOf`, { n: entry.position, total: planTotal }), entry.scene].filter(Boolean).join(' · ')
      : entry.out
        ? t(`${K}leftOutWhere`)
        : (note?.place ?? t(`${K}notNoted`));
  const status =
    note?.skip?.kind === 'duplicate'
      ? t('footageReview.duplicateOf', { name: note.skip.of })
      : entry.out
        ? t(`${K}status.${entry.out}`)
        : entry.position !== undefined
          ? t(`${K}status.inPlan`)
          : null;
  const facts: [string, string | undefined][] = note
    ? [
        ['place', note.place],
        ['shot', note.shotType],
        ['camera', note.cameraMotion],
        ['light', note.lighting],
        ['sound', note.sound],
        ['people', note.people === undefined ? undefined : note.people ? t(`${K}yes`) : t(`${K}no`)],
        ['recorded', note.recorded],
        ['length', clip.durationSec ? formatClock(clip.durationSec) : undefined],
      ]
    : [];
  const shownFacts = facts.filter((f): f is [string, string] => f[1] !== undefined);
  const skip = note?.skip;
  const kept = skip?.kind === 'duplicate' ? review.clips.find((c) => c.name === skip.of) : undefined;
  const empty =
    !note ||
    (!note.comment && !note.subject && !note.skip && shownFacts.length === 0 && note.observations.length === 0 && note.flagged.length === 0 && !note.handling);
  return (
    <aside className="aiAnalysis__detail" aria-label={clip.name}>
      <div className="aiAnalysis__detailBar">
        <span>{where}</span>
        <button type="button" className="lq-ghost-button" onClick={onPrevious} disabled={!onPrevious} aria-label={t(`${K}previous`)} title={t(`${K}previous`)}>
          ‹
        </button>
        <button type="button" className="lq-ghost-button" onClick={onNext} disabled={!onNext} aria-label={t(`${K}next`)} title={t(`${K}next`)}>
          ›
        </button>
        <button type="button" className="lq-ghost-button" onClick={onClose} aria-label={t(`${K}closeDetail`)} title={t(`${K}closeDetail`)}>
          ×
        </button>
      </div>
      <ClipPlayer key={clip.path} clip={clip} source={source} used={used} note={note} desktop={desktop} />
      <h4>{clip.name}</h4>
      {status && <p className="aiAnalysis__status">{status}</p>}
      {note?.skip?.reason && <p>{note.skip.reason}</p>}
      {kept && (
        <button type="button" className="lq-ghost-button" onClick={() => onShow(kept.name)}>
          {t(`${K}showKept`, { name: withoutExtension(kept.name) })}
        </button>
      )}
      {note?.comment && <p>{note.comment}</p>}
      {note?.subject && (
        <>
          <h5>{t(`${K}whatItShows`)}</h5>
          <p>{note.subject}</p>
        </>
      )}
      {entry.moveReason && (
        <>
          <h5>{t(`${K}whyMoved`)}</h5>
          <p>{entry.moveReason}</p>
        </>
      )}
      {shownFacts.length > 0 && (
        <dl className="aiAnalysis__facts">
          {shownFacts.map(([key, value]) => (
            <div key={key}>
              <dt>{t(`${K}fact.${key}`)}</dt>
              <dd>{value}</dd>
            </div>
          ))}
        </dl>
      )}
      {note?.speech && (
        <>
          <h5>{t(`${K}whatsSaid`)}</h5>
          <p>{note.speech}</p>
        </>
      )}
      {note && note.observations.length > 0 && (
        <>
          <h5>{t(`${K}whatItSaw`)}</h5>
          <ul>
            {note.observations.map((o) => (
              <li key={`${o.second}:${o.text}`}>
                {formatClock(o.second)} {o.text}
              </li>
            ))}
          </ul>
        </>
      )}
      {note && note.flagged.length > 0 && (
        <>
          <h5>{t(`${K}partsToSkip`)}</h5>
          <ul>
            {note.flagged.map((f) => (
              <li key={`${f.start}:${f.end}`}>
                {formatClock(f.start)}–{formatClock(f.end)} {f.reason ?? ''}
              </li>
            ))}
          </ul>
        </>
      )}
      {note?.handling && (
        <>
          <h5>{t(`${K}startAndEnd`)}</h5>
          <p>{note.handling}</p>
        </>
      )}
      {empty && <p className="lq-hint">{t(`${K}noDetails`)}</p>}
    </aside>
  );
}

const dayKey = (at: number) => new Date(at).toDateString();

function ChangesTab({ changes, onShow }: { changes: readonly AiChange[]; onShow?: (clipIds: readonly string[]) => void }) {
  const { t, i18n } = useTranslation('editor');
  if (changes.length === 0) {
    return (
      <div className="aiAnalysis__empty">
        <h3>{t(`${K}noChanges`)}</h3>
        <p>{t(`${K}noChangesText`)}</p>
      </div>
    );
  }
  const newest = [...changes].reverse();
  const days: { key: string; at: number; changes: AiChange[] }[] = [];
  for (const change of newest) {
    const key = dayKey(change.at);
    if (days.at(-1)?.key !== key) days.push({ key, at: change.at, changes: [] });
    days.at(-1)!.changes.push(change);
  }
  const dayText = new Intl.DateTimeFormat(i18n.language, { weekday: 'long', month: 'long', day: 'numeric', year: 'numeric' });
  const timeText = new Intl.DateTimeFormat(i18n.language, { hour: 'numeric', minute: '2-digit' });
  return (
    <div className="aiAnalysis__changes">
      {days.map((day) => (
        <section key={day.key}>
          <h4>{dayText.format(day.at)}</h4>
          <ul>
            {day.changes.map((change, i) => (
              <li key={`${change.at}:${i}`} data-change={change.label}>
                <span>{change.label}</span>
                <span className="lq-hint">
                  {timeText.format(change.at)}
                  {change.app ? ` · ${t(`${K}byApp`, { app: change.app })}` : ''}
                </span>
                {onShow && change.clipIds.length > 0 && (
                  <button type="button" className="lq-ghost-button" title={t(`${K}showChangeTitle`)} onClick={() => onShow(change.clipIds)}>
                    {t(`${K}showChange`)}
                  </button>
                )}
              </li>
            ))}
          </ul>
        </section>
      ))}
    </div>
  );
}

const inTextField = (target: EventTarget | null) =>
  target instanceof HTMLElement && (target.isContentEditable || target.tagName === 'INPUT' || target.tagName === 'TEXTAREA');

export function AiAnalysisDialog({ sources }: { sources: readonly ProjectSource[] }) {
  const { t } = useTranslation('editor');
  const ws = useWorkspace();
  const { noted, changes } = useProjectNotes(sources, true);
  const { reveal } = useRecentAiEdits();
  const [tab, setTab] = useState<'notes' | 'changes'>(() => 'notes');
  const [query, setQuery] = useState('');
  const [picked, setPicked] = useState<Picked | null>(null);
  const close = useRef<HTMLButtonElement>(null);
  useFocusOnMount(close);
  const chosenTab = useRef(false);
  useEffect(() => {
    if (!chosenTab.current && noted.length === 0 && changes.length > 0) setTab('changes');
  }, [noted.length, changes.length]);
  useEffect(() => {
    window.addEventListener(AGENT_STARTED_EVENT, closeAiAnalysis);
    return () => window.removeEventListener(AGENT_STARTED_EVENT, closeAiAnalysis);
  }, []);

  const uses = useMemo(() => sourceUses(ws.clips, ws.liftedClips, ws.sources), [ws.clips, ws.liftedClips, ws.sources]);
  const sourceOf = (clip: ReviewClip) => ws.sources.find((s) => s.sourcePath === clip.path && !s.audioStreamOf);
  const usedOf = (clip: ReviewClip): readonly Range[] => {
    const source = sourceOf(clip);
    return (source && uses.get(source.id)?.parts) ?? [];
  };

  const folders = noted.map(({ review }) => {
    const whole = analyseFolder(review);
    return { review, whole, shown: searchAnalysis(whole, query) };
  });
  const visible = folders.flatMap((f) => entriesOf(f.shown).map((entry) => ({ folder: f.review.folder, entry })));
  const at = picked ? visible.findIndex((v) => v.folder === picked.folder && v.entry.clip.name === picked.name) : -1;
  const current = at >= 0 ? visible[at] : undefined;
  const move = (by: number) => {
    const next = visible[at + by];
    if (next) setPicked({ folder: next.folder, name: next.entry.clip.name });
  };
  useEffect(() => {
    if (!picked) return;
    const tile = [...document.querySelectorAll<HTMLElement>('.aiAnalysis__folder')]
      .find((section) => section.dataset.folder === picked.folder)
      ?.querySelector<HTMLElement>(`[data-clip="${CSS.escape(picked.name)}"]`);
    tile?.scrollIntoView({ block: 'nearest' });
  }, [picked]);
  const noteCount = noted.reduce((sum, n) => sum + n.review.counts.noted, 0);
  const anyShown = visible.length > 0;

  const onKeyDown = (event: ReactKeyboardEvent) => {
    if (event.key === 'Escape' && (current || query)) {
      event.preventDefault();
      if (current) setPicked(null);
      else setQuery('');
      return;
    }
    if (!current || inTextField(event.target) || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
      event.preventDefault();
      move(event.key === 'ArrowLeft' ? -1 : 1);
    }
  };
  const pickTab = (next: 'notes' | 'changes') => {
    chosenTab.current = true;
    setTab(next);
  };

  return (
    <Modal onClose={closeAiAnalysis} ariaLabel={t(`${K}label`)} className="aiAnalysis" canDismissEscape={() => !current && !query}>
      <div className="aiAnalysis__frame" onKeyDown={onKeyDown}>
        <header className="lq-dialog-header">
          <h2>{t(`${K}title`)}</h2>
          <button ref={close} type="button" onClick={closeAiAnalysis} aria-label={t(`${K}close`)} title={t(`${K}close`)}>
            ×
          </button>
        </header>
        <div className="aiAnalysis__tabs" role="tablist">
          <button type="button" role="tab" aria-selected={tab === 'notes'} onClick={() => pickTab('notes')}>
            {t(`${K}tabNotes`)} <span>{noteCount}</span>
          </button>
          <button type="button" role="tab" aria-selected={tab === 'changes'} onClick={() => pickTab('changes')}>
            {t(`${K}tabChanges`)} <span>{changes.length}</span>
          </button>
        </div>
        {tab === 'changes' ? (
          <ChangesTab
            changes={changes}
            onShow={
              reveal
                ? (ids) => {
                    closeAiAnalysis();
                    reveal(ids);
                  }
                : undefined
            }
          />
        ) : noted.length === 0 ? (
          <div className="aiAnalysis__empty">
            <h3>{t(`${K}noNotes`)}</h3>
            <p>{t(`${K}noNotesText`)}</p>
          </div>
        ) : (
          <div className="aiAnalysis__body" data-detail={current ? 'open' : undefined}>
            <div className="aiAnalysis__list">
              <div className="aiAnalysis__search">
                <input type="search" value={query} placeholder={t(`${K}search`)} aria-label={t(`${K}search`)} onChange={(e) => setQuery(e.target.value)} />
                {query && (
                  <button type="button" className="lq-ghost-button" onClick={() => setQuery('')}>
                    {t(`${K}clearSearch`)}
                  </button>
                )}
              </div>
              {!current && <p className="lq-hint">{t(`${K}hint`)}</p>}
              {query && !anyShown && <p className="lq-hint">{t(`${K}noMatch`, { query })}</p>}
              {folders
                .filter((f) => entriesOf(f.shown).length > 0)
                .map((f) => (
                  <FolderSection
                    key={f.review.folder}
                    review={f.review}
                    whole={f.whole}
                    analysis={f.shown}
                    usedOf={usedOf}
                    sourceOf={sourceOf}
                    picked={picked}
                    onPick={(name) =>
                      setPicked((was) => (was?.folder === f.review.folder && was.name === name ? null : { folder: f.review.folder, name }))
                    }
                  />
                ))}
            </div>
            {current && (
              <Detail
                entry={current.entry}
                review={folders.find((f) => f.review.folder === current.folder)!.review}
                planTotal={folders
                  .find((f) => f.review.folder === current.folder)!
                  .whole.plans.filter((p) => p.sequence)
                  .reduce((sum, p) => sum + p.groups.reduce((n, g) => n + g.clips.length, 0), 0)}
                source={sourceOf(current.entry.clip)}
                used={usedOf(current.entry.clip)}
                desktop={ws.isDesktop}
                onPrevious={at > 0 ? () => move(-1) : undefined}
                onNext={at < visible.length - 1 ? () => move(1) : undefined}
                onClose={() => setPicked(null)}
                onShow={(name) => setPicked({ folder: current.folder, name })}
              />
            )}
          </div>
        )}
      </div>
    </Modal>
  );
}
