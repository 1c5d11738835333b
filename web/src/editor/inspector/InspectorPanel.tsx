// The inspector: the right-hand pane that shows the settings of what is selected on the timeline
// (one clip, a closed link group, several clips, a transition) or the project's details. It keeps
// only the current tab; every edit goes through the workspace as one undoable step.

import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type KeyboardEvent, type ReactNode, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import { isEffectClip, isTextClip } from '../../project/model/clips';
import { lastComponent } from '../../project/model/paths';
import type { ProjectSource } from '../../project/model/sources';
import { timelineDuration } from '../clip_ops/clipFields';
import { groupLookOf, groupSpeedRange } from '../clip_ops/groupSpeed';
import { groupCarrier } from '../clip_ops/groupLookEdits';
import type { PaneProps } from '../workspace/paneProps';
import { timelineDurationOf, timelineRanges } from '../clip_ops/timelineModel';
import { clipPlaceAt, frameRateOf, groupPlaceAt } from '../workspace/clipTime';
import { memberKindOf } from '../workspace/useAppearanceCommands';
import { sectionTab, subscribeReveal, takeReveal, type RevealRequest } from '../workspace/inspectorReveal';
import { useDrawnWorkspace, useWorkspace, type Workspace } from '../workspace/useWorkspace';
import { laneOfSettings } from '../workspace/keyframeMarks';
import { AudioTab } from './AudioSections';
import { BackgroundRemovalSection } from './BackgroundRemovalSection';
import { GreenScreenSection } from './GreenScreenSection';
import { offersGreenScreen } from '../green_screen/chromaEstimate';
import { EffectBody } from './EffectInspectors';
import {
  classifyInspectorSelection,
  INSPECTOR_TABS,
  mediaClipFacts,
  mediaClipTabs,
  shortDuration,
  tabWithin,
  type InspectorLane,
  type InspectorTab,
} from './inspectorModel';
import { keyframeClock, type ClockPlace, type KeyframeClock } from './keyframeClock';
import { BlurredBackgroundSection, ColorSection, CropFlipSection, GroupVolumeSection, OpacitySection, TransformSection } from './LookSections';
import { FillSection, GraphicSection, StillLookSection } from './GraphicSections';
import { fillOfSource } from '../../project/model/fills';
import { graphicOfSource } from '../../project/model/graphicsCatalogue';
import { ratioText } from '../../shell/canvas/canvasRatio';
import { clipSpeedProps, FreezeFrameButton, FreezeFrameSection, SpeedSection } from './TimingSections';
import { useTimelineCommands } from '../workspace/useTimelineCommands';
import { TextInspector } from './TextInspector';
import { TextAnimationSection } from './TextAnimationSection';
import { ClipFadeSection } from './ClipFadeSection';
import { TransitionInspector } from './TransitionInspector';
import { InspectorSection } from '../kit/fields/InspectorSection';
import { stopStaleRuns } from './enhanceRuns';
import './inspector.css';

const usePlayheadTime = (ws: Workspace) => useSyncExternalStore(ws.playhead.subscribeDisplay, ws.playhead.get);

/** The keyframe clock of one clip at the playhead, wired to the workspace's commands. */
function useClipClock(ws: Workspace, clip: ProjectClip, atLane: number): KeyframeClock {
  const rate = frameRateOf(clip, ws.sources, ws.output?.fps);
  const place = clipPlaceAt(ws.clips, ws.liftedClips, ws.headGapSec, clip.id, atLane, rate);
  const range = place?.range;
  return useClock(ws, clip, {
    atLane,
    atSource: place?.atSource ?? null,
    half: (0.5 / rate) * (range?.rate ?? 1),
    start: range?.start ?? 0,
    sourceIn: clip.in,
    sourceOut: clip.out,
    rate: range?.rate ?? 1,
  });
}

/** The keyframe clock of a group's carrier clip: its time runs from the group's start. */
function useGroupClock(ws: Workspace, carrier: ProjectClip, atLane: number): KeyframeClock {
  const rate = frameRateOf(undefined, ws.sources, ws.output?.fps);
  const place = groupPlaceAt(ws.clips, ws.liftedClips, ws.headGapSec, carrier.id, atLane, rate);
  return useClock(ws, carrier, {
    atLane,
    atSource: place?.atLocal ?? null,
    half: 0.5 / rate,
    start: place?.start ?? 0,
    sourceIn: 0,
    sourceOut: place ? place.end - place.start : 0,
    rate: 1,
  });
}

function useClock(ws: Workspace, clip: ProjectClip, place: ClockPlace): KeyframeClock {
  const { t } = useTranslation('editor');
  const { atLane } = place;
  return keyframeClock(
    clip,
    place,
    {
      resetTitle: (label, value) => t('inspector.resetTo', { label, value }),
      resetAllTitle: (label) => t('inspector.resetDefaults', { label }),
      toggle: (props, label) => ws.handleToggleKeyframes(clip.id, props, atLane, label),
      seek: (time, key) => {
        ws.playhead.set(time);
        // A keyframe selection on the timeline goes along to the key the playhead jumped to.
        if (ws.selectedKeyframes.length > 0) ws.handleSelectKeyframes([{ clipId: clip.id, lane: laneOfSettings(key.settings), t: key.t }]);
      },
      setEase: (props, ease) => ws.handleSetKeyframeEase(clip.id, props, atLane, ease),
      reset: (props) => ws.handleResetClipLook(clip.id, props),
    },
  );
}

function InspectorTabs({ prefix, tabs, current, onChange }: { prefix: string; tabs: readonly InspectorTab[]; current: InspectorTab; onChange(tab: InspectorTab): void }) {
  const { t } = useTranslation('editor');
  const move = (event: KeyboardEvent<HTMLDivElement>) => {
    const index = tabs.indexOf(current);
    const next =
      event.key === 'ArrowRight' ? tabs[(index + 1) % tabs.length] : event.key === 'ArrowLeft' ? tabs[(index - 1 + tabs.length) % tabs.length] : event.key === 'Home' ? tabs[0] : event.key === 'End' ? tabs[tabs.length - 1] : undefined;
    if (!next) return;
    event.preventDefault();
    onChange(next);
    requestAnimationFrame(() => document.getElementById(`${prefix}-tab-${next}`)?.focus());
  };
  return (
    <div className="inspectorTabs" role="tablist" aria-label={t('inspector.tabs.label')} onKeyDown={move}>
      {INSPECTOR_TABS.filter((tab) => tabs.includes(tab)).map((tab) => (
        <button
          key={tab}
          type="button"
          role="tab"
          id={`${prefix}-tab-${tab}`}
          aria-selected={tab === current}
          tabIndex={tab === current ? 0 : -1}
          className="inspectorTabs__tab"
          onClick={() => onChange(tab)}
        >
          {t(`inspector.tabs.${tab}`)}
        </button>
      ))}
    </div>
  );
}

function Tabbed({ prefix, tabs, tab, setTab, children }: { prefix: string; tabs: readonly InspectorTab[]; tab: InspectorTab; setTab(tab: InspectorTab): void; children: ReactNode }) {
  return (
    <>
      <InspectorTabs prefix={prefix} tabs={tabs} current={tab} onChange={setTab} />
      <div role="tabpanel" aria-labelledby={`${prefix}-tab-${tab}`} className="inspectorTabPanel">
        {children}
      </div>
    </>
  );
}

/** A source's picture size as probed (1920 x 1080 when it is not known). */
const pictureSizeOf = (source: ProjectSource) => ({ width: source.info.width ?? 1920, height: source.info.height ?? 1080 });

const frameAspectOf = (output: Workspace['output']) => (output?.width && output?.height ? `${output.width} / ${output.height}` : '16 / 9');

function ClipInspector({ ws, clipId, lane, lifted, tab, setTab }: { ws: Workspace; clipId: string; lane: InspectorLane; lifted: boolean; tab: InspectorTab; setTab(tab: InspectorTab): void }) {
  const { t } = useTranslation('editor');
  const atLane = usePlayheadTime(ws);
  const clip = ws.clips.find((c) => c.id === clipId) ?? ws.liftedClips.find((c) => c.id === clipId);
  if (!clip) return <p className="inspectorNote">{t('inspector.selectClip')}</p>;
  return <ClipBody ws={ws} clip={clip} lane={lane} lifted={lifted} tab={tab} setTab={setTab} atLane={atLane} />;
}

function ClipBody({ ws, clip, lane, lifted, tab, setTab, atLane }: { ws: Workspace; clip: ProjectClip; lane: InspectorLane; lifted: boolean; tab: InspectorTab; setTab(tab: InspectorTab): void; atLane: number }) {
  const { t } = useTranslation('editor');
  const clock = useClipClock(ws, clip, atLane);
  const timeline = useTimelineCommands();
  if (isEffectClip(clip)) {
    return <EffectBody clip={clip as LiftedClip} lifted={ws.liftedClips} clock={clock} ops={ws} frameAspect={frameAspectOf(ws.output)} />;
  }
  if (isTextClip(clip)) {
    const current = tab === 'animation' ? 'animation' : 'text';
    return (
      <div className="inspectorBody">
        <Tabbed prefix={`inspector-${clip.id}`} tabs={['text', 'animation']} tab={current} setTab={setTab}>
          {current === 'animation' ? <TextAnimationSection clip={clip as LiftedClip} ops={ws} playhead={ws.playhead} /> : <TextInspector clip={clip as LiftedClip} clock={clock} ops={ws} />}
        </Tabbed>
      </div>
    );
  }
  const source = ws.sources.find((s) => s.id === clip.sourceId);
  const facts = mediaClipFacts(clip, source, lane, lifted);
  const tabs = mediaClipTabs(facts);
  const current = tabWithin(tab, tabs);
  const timing = facts.isFreeze ? (
    <FreezeFrameSection clip={clip} onSetFreezeLength={ws.handleSetFreezeLength} onPreviewFreezeLength={ws.handlePreviewFreezeLength} />
  ) : facts.hasVideo || facts.hasAudio ? (
    <SpeedSection id={clip.id} clip={clip} {...clipSpeedProps(clip)} hasAudio={facts.hasAudio} subject="clip" onSetSpeed={ws.handleSetClipSpeed} onSetSpeedBar={ws.handleSetSpeedBar} />
  ) : null;
  const freeze = facts.hasVideo && !facts.isFreeze && !lifted && <FreezeFrameButton clip={clip} playhead={ws.playhead} onInsert={timeline.handleInsertFreezeFrame} />;
  const details = !facts.showsPicture && !facts.showsSound && <ClipDetails clip={clip} source={source} lane={lane} />;
  if (tabs.length === 0 || !current) {
    // Sound standing without its picture keeps every sound setting it has in the Audio tab.
    return (
      <div className="inspectorBody">
        {details}
        {facts.showsSound && <AudioTab ws={ws} clip={clip} source={source} clock={clock} />}
        {timing}
        {freeze}
      </div>
    );
  }
  const look = { clip, clock, ops: ws };
  const fill = fillOfSource(source);
  const graphic = graphicOfSource(source);
  // Any other still picture can be redrawn with an outline and a shadow, unless its background is removed.
  const still = source?.info.isImage === true && !fill && !source.elementGraphic && !(clip as { backgroundRemoval?: unknown }).backgroundRemoval;
  const origin = source?.stillLook ? ws.sources.find((s) => s.id === source.stillLook!.of) : undefined;
  return (
    <div className="inspectorBody">
      <Tabbed prefix={`inspector-${clip.id}`} tabs={tabs} tab={current} setTab={setTab}>
        {current === 'video' && (
          <>
            {fill && source && <FillSection clipId={clip.id} sourceId={source.id} size={pictureSizeOf(source)} fill={fill} disabled={ws.busy} onSetFill={ws.handleSetFill} />}
            {graphic && source && (
              <GraphicSection
                clipId={clip.id}
                sourceId={source.id}
                graphic={graphic}
                scale={clock.valueAt('scale')}
                disabled={ws.busy}
                onSetLook={ws.handleSetGraphicLook}
                onPreviewScale={(scale) => ws.handlePreviewClipLook(clip.id, scale === null ? null : { scale }, clock.atLane)}
              />
            )}
            {still && source && (
              <StillLookSection
                clipId={clip.id}
                sourceId={source.id}
                originId={origin?.id ?? source.id}
                originSize={pictureSizeOf(origin ?? source)}
                look={source.stillLook ?? {}}
                withSpace={source.stillLook !== undefined}
                disabled={ws.busy}
                onSetLook={ws.handleSetStillLook}
                loadImage={ws.loadStillImage}
              />
            )}
            <TransformSection {...look} help={t('inspector.transform.help')} />
            <OpacitySection {...look} lifted={lifted} />
            <CropFlipSection {...look} />
            <ColorSection {...look} />
            {timing}
            {freeze}
          </>
        )}
        {current === 'audio' && <AudioTab ws={ws} clip={clip} source={source} clock={clock} />}
        {current === 'animation' && <TextAnimationSection clip={clip as LiftedClip} ops={ws} playhead={ws.playhead} />}
        {current === 'effects' && (
          <>
            {!facts.stillOnTrack && (
              <>
                <ClipFadeSection clip={clip} edge="in" transitions={ws.transitions} />
                <ClipFadeSection clip={clip} edge="out" transitions={ws.transitions} />
              </>
            )}
            <BackgroundRemovalSection clip={clip} source={source} isDesktop={ws.isDesktop} jobs={ws.backgroundJobs} sourceTime={clock.atSource ?? clip.in} onSetBackground={(record) => ws.handleSetClipBackground([clip.id], record)} />
            {offersGreenScreen(clip, source) && (
              <GreenScreenSection
                clip={clip}
                source={source}
                isDesktop={ws.isDesktop}
                previewed={ws.lookPreview?.clipId === clip.id ? ws.lookPreview.chromaKey : undefined}
                sourceTime={clock.atSource ?? clip.in}
                onSetChromaKey={(settings) => ws.handleSetClipChromaKey([clip.id], settings)}
                onPreviewChromaKey={(settings) => ws.handlePreviewClipChromaKey(clip.id, settings)}
              />
            )}
            <BlurredBackgroundSection clips={[clip]} ops={ws} />
          </>
        )}
      </Tabbed>
    </div>
  );
}

function ClipDetails({ clip, source, lane }: { clip: ProjectClip; source: ProjectSource | undefined; lane: InspectorLane }) {
  const { t } = useTranslation('editor');
  const kind = source?.solidColor
    ? 'color'
    : source?.gradient
      ? 'gradient'
      : clip.freezeSec !== undefined
        ? 'freeze'
        : source?.info.isImage
          ? 'still'
          : source?.info.hasVideo
            ? 'video'
            : source
              ? 'audio'
              : 'clip';
  const seconds = (v: number) => (Number.isFinite(v) ? `${v.toFixed(2)}s` : '—');
  const track = typeof clip.videoTrack === 'number' && clip.videoTrack !== 0 ? t('inspector.details.onTrack', { track: clip.videoTrack }) : '';
  return (
    <>
      <p className="inspectorContext">
        {t(`inspector.details.kinds.${kind}`)}
        {lane ? t(`inspector.details.lane.${lane}`) : ''}
        {track}
      </p>
      <InspectorSection label={t('inspector.details.title')} sectionLabel={t('inspector.details.label')} usageId="clip">
        <dl className="inspectorRows">
          <dt>{t('inspector.details.file')}</dt>
          <dd title={source?.sourcePath}>{source ? lastComponent(source.sourcePath) : clip.sourceId}</dd>
          <dt>{t(clip.freezeSec !== undefined ? 'inspector.details.frame' : 'inspector.details.source')}</dt>
          <dd>{clip.freezeSec !== undefined ? seconds(clip.in) : `${seconds(clip.in)} → ${seconds(clip.out)}`}</dd>
          <dt>{t('inspector.details.length')}</dt>
          <dd>{shortDuration(timelineDuration(clip))}</dd>
        </dl>
        {!source && <p className="inspectorNote">{t('inspector.details.missing')}</p>}
      </InspectorSection>
    </>
  );
}

/** Members of a group that show a picture, which its framing and blurred background act on. */
function pictureMembers(ws: Workspace, groupId: string): ProjectClip[] {
  return [...ws.clips, ...ws.liftedClips].filter((c) => {
    if (c.linkGroupId !== groupId || isTextClip(c) || isEffectClip(c)) return false;
    const source = ws.sources.find((s) => s.id === c.sourceId);
    return source?.info.hasVideo === true || source?.info.isImage === true;
  });
}

function GroupInspector({ ws, groupId, hasPicture, hasSound, tab, setTab }: { ws: Workspace; groupId: string; hasPicture: boolean; hasSound: boolean; tab: InspectorTab; setTab(tab: InspectorTab): void }) {
  const atLane = usePlayheadTime(ws);
  const all = [...ws.clips, ...ws.liftedClips];
  const look = groupLookOf(all, groupId);
  const carrier = groupCarrier(look, groupId);
  const clock = useGroupClock(ws, carrier, atLane);
  const kindOf = memberKindOf(ws.sources);
  const hasMedia = all.some((c) => c.linkGroupId === groupId && kindOf(c) === 'media');
  const range = groupSpeedRange(ws.clips, ws.liftedClips, groupId, kindOf, ws.headGapSec);
  const tabs: InspectorTab[] = hasPicture && hasSound ? ['video', 'audio'] : [];
  const current = tabWithin(tab === 'effects' ? 'video' : tab, tabs);
  const pictures = pictureMembers(ws, groupId);
  const ids = pictures.map((c) => c.id);
  const lookProps = { clip: carrier, clock, ops: ws, idPrefix: 'inspector-group' };
  const picture = hasPicture && (
    <>
      <TransformSection
        {...lookProps}
        groupFraming={ids.length > 0 ? { fill: pictures.every((c) => c.fit === 'fill'), onPick: (fit) => ws.handleSetClipFraming(ids, { fit }) } : undefined}
        framing={ids.length > 0}
      />
      {ids.length > 0 && <BlurredBackgroundSection clips={pictures} ops={ws} />}
      <OpacitySection {...lookProps} group lifted={!ws.clips.some((c) => c.linkGroupId === groupId)} />
      {hasMedia && (
        <SpeedSection id={groupId} speed={look.speed ?? 100} keepPitch={look.keepPitch !== false} hasAudio={hasSound} range={range} subject="group" onSetSpeed={ws.handleSetClipSpeed} />
      )}
    </>
  );
  const sound = hasSound && <GroupVolumeSection {...lookProps} />;
  if (!current) {
    return (
      <div className="inspectorBody">
        {picture}
        {sound}
      </div>
    );
  }
  return (
    <div className="inspectorBody">
      <Tabbed prefix={`inspector-group-${groupId}`} tabs={tabs} tab={current} setTab={setTab}>
        {current === 'video' ? picture : sound}
      </Tabbed>
    </div>
  );
}

/** Sources a user counts as media files: not fills, graphics, still looks, or sound copies of a source still here. */
const isMediaFile = (source: ProjectSource, all: readonly ProjectSource[]) =>
  !source.solidColor && !source.gradient && !source.elementGraphic && !source.stillLook && !(source.audioStreamOf && all.some((s) => s.id === source.audioStreamOf));

function ProjectDetails() {
  const { t } = useTranslation('editor');
  // The length follows an edit with the timeline, whose clip ranges it shares.
  const ws = useDrawnWorkspace();
  // Every change of the workspace draws this panel again; the clips change far less often.
  const duration = useMemo(() => timelineDurationOf(timelineRanges(ws.clips, ws.liftedClips, ws.headGapSec)), [ws.clips, ws.liftedClips, ws.headGapSec]);
  const { width, height, fps } = ws.output ?? {};
  // Named as the canvas button names it: 2582 × 1080 is 2.39:1, not 1291:540.
  const aspect = width && height ? ratioText(width, height) : '—';
  const rate = typeof fps === 'number' ? `${Number.isInteger(fps) ? fps : Math.round(fps * 1000) / 1000} fps` : '';
  return (
    <div className="inspectorBody">
      <p className="inspectorContext">{t('inspector.project.context')}</p>
      <InspectorSection label={t('inspector.project.title')} usageId="project_details">
        <dl className="inspectorRows">
          <dt>{t('inspector.project.name')}</dt>
          <dd>{ws.projectName}</dd>
          <dt>{t('inspector.project.duration')}</dt>
          <dd>{shortDuration(duration)}</dd>
          <dt>{t('inspector.project.clips')}</dt>
          <dd>
            {ws.liftedClips.length > 0
              ? t('inspector.project.clipsWithLifted', { count: ws.clips.length, lifted: ws.liftedClips.length })
              : t('inspector.project.clipCount', { count: ws.clips.length })}
          </dd>
          <dt>{t('inspector.project.media')}</dt>
          <dd>{ws.sources.filter((s) => isMediaFile(s, ws.sources)).length}</dd>
          <dt>{t('inspector.project.canvas')}</dt>
          <dd>{`${aspect} · ${rate}`}</dd>
        </dl>
        <p className="inspectorNote">{t('inspector.selectClip')}</p>
      </InspectorSection>
    </div>
  );
}

const REVEAL_FRAMES = 30;
const KEYFRAME_FRAMES = 20;
const REVEALED_MS = 1200;

/** Opens the element's enclosing disclosures and marks its section as revealed for a moment. */
function markRevealed(element: Element) {
  for (let at: Element | null = element; at; at = at.parentElement) if (at instanceof HTMLDetailsElement) at.open = true;
  const section = element.closest('[data-inspector-section]');
  if (!section) return;
  section.setAttribute('data-revealed', 'true');
  window.setTimeout(() => section.removeAttribute('data-revealed'), REVEALED_MS);
}

/** Follows reveal requests: switches the tab, then looks for the section or keyframe frame by frame. */
function useReveal(panel: RefObject<HTMLDivElement | null>, tab: InspectorTab, setTab: (tab: InspectorTab) => void) {
  const tabRef = useRef(tab);
  tabRef.current = tab;
  useEffect(() => {
    let frame = 0;
    const cancel = () => cancelAnimationFrame(frame);
    const look = (find: () => Element | null | undefined, frames: number, found: (element: Element) => void, missed: () => void) => {
      let left = frames;
      const step = () => {
        const element = find();
        if (element) found(element);
        else if (--left > 0) frame = requestAnimationFrame(step);
        else missed();
      };
      frame = requestAnimationFrame(step);
    };
    const handle = (request: RevealRequest) => {
      cancel();
      if (request.kind === 'animation') {
        setTab('animation');
        look(
          () => panel.current?.querySelector(`[data-inspector-section="animate_${request.part}"]`),
          REVEAL_FRAMES,
          (section) => {
            const disclosure = section.querySelector('details');
            if (disclosure) disclosure.open = true;
            markRevealed(section);
            section.scrollIntoView({ behavior: 'smooth', block: 'nearest' });
          },
          () => undefined,
        );
        return;
      }
      if (request.kind === 'section') {
        setTab(sectionTab(request.section));
        look(
          () => panel.current?.querySelector(`[data-inspector-section="${CSS.escape(request.section)}"]`),
          REVEAL_FRAMES,
          (section) => {
            // The section's own disclosure too: a reveal of a closed section shows its settings.
            const own = section.querySelector(':scope > details');
            if (own instanceof HTMLDetailsElement) own.open = true;
            markRevealed(section);
            section.scrollIntoView({ behavior: 'smooth', block: 'start' });
            const control = [...section.querySelectorAll<HTMLElement>('input, button, select')].find((e) => !(e as HTMLInputElement).disabled);
            control?.focus({ preventScroll: true });
          },
          () => undefined,
        );
        return;
      }
      const start = tabRef.current;
      const tabs: InspectorTab[] = request.lane === 'audio' ? ['audio'] : (['video', 'effects', 'text'] as InspectorTab[]).sort((a, b) => (a === start ? -1 : b === start ? 1 : 0));
      const tryTab = (index: number) => {
        if (index >= tabs.length) {
          setTab(start);
          return;
        }
        setTab(tabs[index]);
        look(
          () => panel.current?.querySelector('.inspectorKeyframe[data-state="on"]'),
          KEYFRAME_FRAMES,
          (control) => {
            markRevealed(control);
            (control.closest('.inspectorKeyframeRow') ?? control.closest('.inspectorField') ?? control).scrollIntoView({ behavior: 'smooth', block: 'nearest' });
          },
          () => tryTab(index + 1),
        );
      };
      tryTab(0);
    };
    const take = () => {
      const request = takeReveal();
      if (request) handle(request);
    };
    take();
    const stop = subscribeReveal(take);
    return () => {
      stop();
      cancel();
    };
  }, [panel, setTab]);
}

export function InspectorPanel({ active }: PaneProps) {
  const { t } = useTranslation('editor');
  const ws = useWorkspace();
  const [tab, setTab] = useState<InspectorTab>('video');
  const panel = useRef<HTMLDivElement>(null);
  useReveal(panel, tab, setTab);
  const selection = useMemo(
    () => classifyInspectorSelection(ws.clipSelection, ws.clips, ws.sources, ws.liftedClips, ws.openGroupId),
    [ws.clipSelection, ws.clips, ws.sources, ws.liftedClips, ws.openGroupId],
  );
  const pickTab = useCallback((next: InspectorTab) => setTab(next), []);
  const selectedClipId = selection.type === 'clip' ? selection.clipId : null;
  useEffect(() => stopStaleRuns(selectedClipId, [...ws.clips, ...ws.liftedClips]), [selectedClipId, ws.clips, ws.liftedClips]);
  const transition = ws.transitions.selected;
  let body;
  // A folded inspector draws nothing, so playback does not redraw it on every frame.
  if (!active) body = null;
  else if (transition) {
    body = <TransitionInspector key={transition.key} mark={transition} transitions={ws.transitions} storyline={ws.clips} lifted={ws.liftedClips} sources={ws.sources} />;
  } else if (selection.type === 'clip') {
    body = <ClipInspector key={selection.clipId} ws={ws} clipId={selection.clipId} lane={selection.lane} lifted={selection.lifted} tab={tab} setTab={pickTab} />;
  } else if (selection.type === 'group') {
    body = <GroupInspector key={selection.groupId} ws={ws} groupId={selection.groupId} hasPicture={selection.hasPicture} hasSound={selection.hasSound} tab={tab} setTab={pickTab} />;
  } else if (selection.type === 'multi') {
    body = (
      <div className="inspectorBody">
        <p className="inspectorContext">{t('inspector.selectedClips', { count: selection.clipIds.length })}</p>
        <p className="inspectorNote">{t('inspector.selectOne')}</p>
      </div>
    );
  } else body = <ProjectDetails />;
  return (
    <div className="inspectorPanel" ref={panel}>
      <div className="inspectorPanel__scroll">{body}</div>
    </div>
  );
}
