// The editor page's visible frame: a grid with an activity bar at each edge, the left panel with
// one of its views, the preview in the centre, the inspector on the right and the timeline below.
// It folds, resizes and runs the side panels to the bottom, keeps those choices, and provides the
// workspace context to every pane inside it.

import { memo, useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import '../text/catalogueFonts';
import {
  activityPanelPrefs,
  editorLayoutPrefs,
  editorPanelSizesPrefs,
  inspectorCollapsedPrefs,
  sidebarCollapsedPrefs,
} from '../../prefs/preferences';
import type { ProjectDocument } from '../../project/model/document';
import { transcriptReveals } from '../transcript/transcriptReveal';
import { recordEditorUsage } from '../workspace/usage';
import { appSlots, serviceSlots, type RecordingFlowView } from '../../shell/slots';
import { useAppUpdateState } from '../../updater/appUpdateState';
import { blurAfterClick } from '../../ui/interaction';
import type { FileDrag } from '../workspace/fileDrag';
import type { ActivityGroup, PageWorkspace, Workspace } from '../workspace/useWorkspace';
import { WorkspaceContext } from '../workspace/workspaceContext';
import { timelineRows } from '../timeline/heightHandle';
import {
  activitySelect,
  announceSettled,
  GATE_TIMEOUT_MS,
  LEFT_VIEWS,
  NARROW_WINDOW,
  PANEL_SLIDE_SETTLED,
  PREVIEW_BAR_PX,
  registerLeftPanelGate,
  registerPanels,
  wantedPanels,
  startView,
  type LeftView,
  type Side,
} from '../workspace/layoutModel';
import { animateFullHeight } from './fullHeight';
import { useMediaQuery, useSidePanel, type SidePanel } from './useSidePanel';
import { useStoredFlag } from './useStoredFlag';
import { usePreviewCard } from './usePreviewCard';
import { ProjectCanvasButton } from '../kit/ProjectCanvasButton';
import { PanePlaceholder, paneFor } from './viewSlots';
import './editorLayout.css';

export interface EditorLayoutProps {
  workspace: PageWorkspace;
  isNewProject: boolean;
  /** The opened document: an empty project opens on the media view. */
  startDocument: Pick<ProjectDocument, 'sources' | 'clips'>;
  onExitToProjects?: () => void;
  onOpenAppSettings(): void;
}

const NO_ASSISTANTS: readonly string[] = [];
const useConnectedAssistants = () => (appSlots.useConnectedAssistants ?? (() => NO_ASSISTANTS))();

const VIEW_KEYS: Record<LeftView, string> = {
  media: 'layout.views.media',
  transcript: 'layout.views.transcript',
  captions: 'layout.views.captions',
  text: 'layout.views.text',
  elements: 'layout.views.elements',
  transitions: 'layout.views.transitions',
  effects: 'layout.views.effects',
  special: 'layout.views.special',
  ai: 'layout.views.ai',
};

/** The left view shown and whether the left panel is folded, with what the user chose stored. */
function useActivity(isNewProject: boolean, startDocument: EditorLayoutProps['startDocument']) {
  const [view, setView] = useState<LeftView>(() =>
    startView(isNewProject, startDocument, activityPanelPrefs.load() as LeftView),
  );
  const [collapsed, setCollapsed] = useStoredFlag(sidebarCollapsedPrefs, isNewProject ? false : undefined);
  const select = useCallback(
    (next: LeftView) => {
      const state = activitySelect({ view, collapsed }, next);
      activityPanelPrefs.save(state.view);
      setView(state.view);
      setCollapsed(state.collapsed);
    },
    [view, collapsed, setCollapsed],
  );
  // Opening a view for the user (to show something in it) is not a choice and is not stored.
  const reveal = useCallback(
    (next: LeftView) => {
      setView(next);
      setCollapsed(false);
    },
    [setCollapsed],
  );
  // The assistant's choice of a view is stored as the user's would be, without folding on a repeat.
  const choose = useCallback((next: LeftView) => {
    activityPanelPrefs.save(next);
    setView(next);
  }, []);
  return { view, collapsed, setCollapsed, select, reveal, choose };
}

const noRecording = (): RecordingFlowView | null => null;
/** The record flow, where this build can record. */
const useRecordingFlow = serviceSlots.useRecordingFlow ?? noRecording;

function Layout({ workspace, isNewProject, startDocument, onExitToProjects, onOpenAppSettings }: EditorLayoutProps) {
  const { t } = useTranslation('editor');
  const recording = useRecordingFlow();
  const activity = useActivity(isNewProject, startDocument);
  const [inspectorCollapsed, setInspectorCollapsed] = useStoredFlag(inspectorCollapsedPrefs, isNewProject ? true : undefined);
  const [layoutPrefs, updateLayoutPrefs] = editorLayoutPrefs.usePrefs();
  const narrow = useMediaQuery(NARROW_WINDOW);
  const assistants = useConnectedAssistants();
  const update = useAppUpdateState().kind;
  const updateWaiting = update === 'available' || update === 'ready';
  const assistantLabels =
    assistants.length > 0
      ? { 'aria-label': t('layout.assistantConnected', { label: t(VIEW_KEYS.ai) }), title: t('layout.assistantApps', { apps: assistants.join(', ') }) }
      : { title: t('layout.assistantInvite') };
  const grid = useRef<HTMLDivElement>(null);
  const leftColumn = useRef<HTMLElement>(null);
  const rightColumn = useRef<HTMLElement>(null);
  const leftBar = useRef<HTMLDivElement>(null);
  const centre = useRef<HTMLElement>(null);
  const inspectorButton = useRef<HTMLButtonElement>(null);
  const left = useSidePanel('left', activity.collapsed, leftColumn, grid);
  const right = useSidePanel('right', inspectorCollapsed, rightColumn, grid);
  const [opened, setOpened] = useState<LeftView[]>(() => [activity.view]);
  useEffect(() => setOpened((list) => (list.includes(activity.view) ? list : [...list, activity.view])), [activity.view]);

  // Folding a panel that holds the focus hands the focus to its activity bar.
  const foldLeft = useCallback(
    (folded: boolean) => {
      if (folded && leftColumn.current?.contains(document.activeElement)) leftBar.current?.querySelector('button')?.focus();
      activity.setCollapsed(folded);
    },
    [activity],
  );
  const foldInspector = useCallback(
    (folded: boolean) => {
      if (folded && rightColumn.current?.contains(document.activeElement)) inspectorButton.current?.focus();
      setInspectorCollapsed(folded);
    },
    [setInspectorCollapsed],
  );

  // Other parts fold the left panel away before they show something in its place.
  const collapsedNow = useRef(activity.collapsed);
  collapsedNow.current = activity.collapsed;
  useEffect(
    () =>
      registerLeftPanelGate(() => {
        if (collapsedNow.current) return Promise.resolve();
        return new Promise<void>((resolve) => {
          const done = () => {
            window.removeEventListener(PANEL_SLIDE_SETTLED, onSettled);
            clearTimeout(timer);
            resolve();
          };
          const onSettled = (event: Event) => {
            if ((event as CustomEvent<{ side?: Side }>).detail?.side === 'left') done();
          };
          const timer = setTimeout(done, GATE_TIMEOUT_MS);
          window.addEventListener(PANEL_SLIDE_SETTLED, onSettled);
          foldLeft(true);
        });
      }),
    [foldLeft],
  );

  const panelsNow = useRef({ view: activity.view, leftCollapsed: activity.collapsed, inspectorCollapsed });
  panelsNow.current = { view: activity.view, leftCollapsed: activity.collapsed, inspectorCollapsed };
  const { choose } = activity;
  useEffect(
    () =>
      registerPanels({
        get: () => panelsNow.current,
        set: (change) => {
          const wanted = wantedPanels(panelsNow.current, change);
          if (change.view !== undefined) choose(wanted.view);
          if (wanted.leftCollapsed !== panelsNow.current.leftCollapsed) foldLeft(wanted.leftCollapsed);
          if (wanted.inspectorCollapsed !== panelsNow.current.inspectorCollapsed) foldInspector(wanted.inspectorCollapsed);
        },
      }),
    [choose, foldLeft, foldInspector],
  );

  const activityGroup: ActivityGroup = useMemo(
    () => ({
      activeView: activity.view,
      onActivitySelect: activity.select,
      leftPanelCollapsed: activity.collapsed,
      onToggleLeftPanel: () => foldLeft(!activity.collapsed),
      isNewProject,
      inspectorCollapsed,
      setInspectorCollapsed: foldInspector,
      onExitToProjects,
      onOpenAppSettings,
    }),
    [activity, foldLeft, isNewProject, inspectorCollapsed, foldInspector, onExitToProjects, onOpenAppSettings],
  );
  // A request to show transcript words opens the transcript view on them.
  const { setDocSelection } = workspace;
  const { reveal } = activity;
  useEffect(
    () =>
      transcriptReveals.subscribe((range) => {
        reveal('transcript');
        setDocSelection([range.start, range.end - 1]);
      }),
    [reveal, setDocSelection],
  );

  const context: Workspace = useMemo(() => ({ ...workspace, ...activityGroup }), [workspace, activityGroup]);

  const fullHeight = (side: Side) => !narrow && (side === 'left' ? layoutPrefs.leftPanelFullHeight : layoutPrefs.rightPanelFullHeight);
  const toggleFullHeight = (side: Side) =>
    animateFullHeight(
      () => ({
        column: side === 'left' ? leftColumn.current : rightColumn.current,
        handle: grid.current?.querySelector(`.${side}PanelResizeHandle`),
        timeline: grid.current?.querySelector('.lq-editor-timeline'),
      }),
      () =>
        updateLayoutPrefs(
          side === 'left' ? { leftPanelFullHeight: !layoutPrefs.leftPanelFullHeight } : { rightPanelFullHeight: !layoutPrefs.rightPanelFullHeight },
        ),
      () => announceSettled(PANEL_SLIDE_SETTLED, side),
      !narrow,
      () => [...(grid.current?.querySelectorAll<HTMLElement>('.lq-left-view:not([hidden])') ?? [])],
    );

  const [panelSizes] = editorPanelSizesPrefs.usePrefs();
  const rows = (side: Side) => (fullHeight(side) ? '1 / span 2' : '1');
  const preview = usePreviewCard(
    grid,
    centre,
    workspace.output,
    !narrow,
    [left.columnWidth, left.hidden, left.animating, right.columnWidth, right.hidden, right.animating, rows('left'), rows('right'), panelSizes.timelineHeightPx].join(),
  );
  const track = (panel: SidePanel, share: string) => (panel.columnWidth === null ? share : `${panel.columnWidth}px`);
  const gridStyle = {
    gridTemplateRows: timelineRows(panelSizes.timelineHeightPx),
    gridTemplateColumns: `auto ${track(left, 'minmax(0, 1fr)')} ${left.hidden ? 0 : 12}px minmax(0, 1.25fr) ${right.hidden ? 0 : 12}px ${track(right, 'minmax(0, 1fr)')} auto`,
  } as CSSProperties;
  // The card hugs its picture, centred in its column, and never runs past it.
  const centreStyle = {
    gridColumn: 4,
    gridRow: 1,
    '--preview-bar-h': `${preview.barHeight ?? PREVIEW_BAR_PX}px`,
    ...(preview.width !== null && { width: `${preview.width}px`, justifySelf: 'center' }),
  } as CSSProperties;
  const timelineStart = fullHeight('left') || left.hidden ? 4 : 2;
  const timelineEnd = fullHeight('right') || right.hidden ? 5 : 7;
  const leftLabel = t(VIEW_KEYS[activity.view]);

  const sideHeader = (side: Side) => (
    <div className="lq-panel-header-tools">
      <button
        type="button"
        className="lq-icon-button"
        aria-pressed={fullHeight(side)}
        title={fullHeight(side) ? t('layout.stopFullHeight') : t('layout.runFullHeight')}
        aria-label={fullHeight(side) ? t('layout.stopFullHeight') : t('layout.runFullHeight')}
        disabled={narrow}
        onClick={(event) => {
          blurAfterClick(event);
          toggleFullHeight(side);
        }}
      >
        ⇕
      </button>
      <button
        type="button"
        className="lq-icon-button"
        aria-controls={side === 'left' ? 'left-panel' : 'right-panel'}
        aria-label={side === 'left' ? t('layout.hideLeft') : t('layout.hideRight')}
        title={side === 'left' ? t('layout.hideLeft') : t('layout.hideRight')}
        onClick={() => (side === 'left' ? foldLeft(true) : foldInspector(true))}
      >
        ×
      </button>
    </div>
  );

  const Preview = paneFor('preview');
  const Timeline = paneFor('timeline');
  const Inspector = paneFor('inspector');

  return (
    <WorkspaceContext.Provider value={context}>
      <div className="lq-editor" data-left-folded={left.hidden || undefined}>
        {workspace.error !== null && (
          <div className="lq-editor-notice" role="alert">
            <strong>{t('layout.notice')}</strong>
            <p>{workspace.error}</p>
            <button type="button" onClick={() => workspace.setError(null)}>
              {t('layout.dismiss')}
            </button>
          </div>
        )}
        {workspace.fileDragOver && <DropOverlay drag={workspace.fileDragOver} busy={workspace.busy} adding={workspace.addingMedia} />}
        <div className="lq-editor-grid" ref={grid} style={gridStyle}>
          <div className="lq-activity-bar lq-activity-left" role="toolbar" aria-orientation="vertical" aria-label={t('layout.views.label')} ref={leftBar}>
            {LEFT_VIEWS.map((view) => (
              <button
                key={view}
                type="button"
                className={view === 'ai' ? 'lq-activity-button lq-activity-ai' : 'lq-activity-button'}
                aria-pressed={activity.view === view && !activity.collapsed}
                {...(view === 'ai' ? assistantLabels : { title: t('layout.panelTitle', { label: t(VIEW_KEYS[view]) }) })}
                onClick={(event) => {
                  recordEditorUsage('panel_open', { item: view });
                  activity.select(view);
                  blurAfterClick(event);
                }}
              >
                {t(VIEW_KEYS[view])}
                {view === 'ai' && assistants.length > 0 && <span className="lq-activity-dot" aria-hidden="true" />}
              </button>
            ))}
            {recording && (
              <>
                <span className="lq-activity-separator" role="separator" />
                <button
                  type="button"
                  className="lq-activity-button"
                  data-action="record"
                  title={t('layout.recordTitle')}
                  onPointerEnter={recording.preload}
                  onClick={(event) => {
                    blurAfterClick(event);
                    recording.start(undefined, { onError: workspace.setError, onSaved: () => workspace.notify(t('layout.recordingSaved')) });
                  }}
                >
                  {t('layout.record')}
                </button>
              </>
            )}
            <span className="lq-activity-spacer" />
            {onExitToProjects && (
              <button
                type="button"
                className="lq-activity-button"
                aria-label={t('layout.exitLabel')}
                title={t('layout.exitTitle')}
                onClick={(event) => {
                  blurAfterClick(event);
                  onExitToProjects();
                }}
              >
                {t('layout.home')}
              </button>
            )}
          </div>
          <aside
            id="left-panel"
            ref={leftColumn}
            className="lq-editor-column lq-editor-left"
            aria-label={t('layout.panelLabel', { label: leftLabel })}
            data-panel-animating={left.animating ?? undefined}
            data-panel-resizing={left.resizing || undefined}
            hidden={left.hidden}
            inert={left.animating === 'closing' || undefined}
            style={{ gridRow: rows('left') }}
          >
            {sideHeader('left')}
            {opened.map((view) => {
              const View = paneFor(view);
              const active = view === activity.view;
              return (
                <section key={view} className="lq-left-view" data-view={view} hidden={!active} inert={!active || undefined}>
                  {View ? <View active={active && !activity.collapsed} /> : <PanePlaceholder name={t(VIEW_KEYS[view])} />}
                </section>
              );
            })}
          </aside>
          {!left.hidden && <ResizeHandle side="left" panel={left} gridRow={rows('left')} />}
          <section
            ref={centre}
            className="lq-editor-centre"
            aria-label={t('layout.preview')}
            style={centreStyle}
          >
            <div className="lq-preview-bar">
              <ProjectCanvasButton />
            </div>
            {Preview ? <Preview active /> : <PanePlaceholder name={t('layout.preview')} />}
          </section>
          <section className="lq-editor-timeline" aria-label={t('layout.timeline')} style={{ gridRow: 2, gridColumn: `${timelineStart} / ${timelineEnd}` }}>
            {Timeline ? (
              <Timeline active />
            ) : (
              <>
                <div className="lq-timeline-toolbar">
                  <button
                    type="button"
                    className="lq-icon-button"
                    aria-pressed={workspace.magneticTimeline}
                    onClick={(event) => {
                      blurAfterClick(event);
                      workspace.handleToggleMagneticTimeline(!workspace.magneticTimeline);
                    }}
                  >
                    {t('layout.magnet')}
                  </button>
                </div>
                <PanePlaceholder name={t('layout.timeline')} />
              </>
            )}
          </section>
          {!right.hidden && <ResizeHandle side="right" panel={right} gridRow={rows('right')} />}
          <aside
            id="right-panel"
            ref={rightColumn}
            className="lq-editor-column lq-editor-right"
            aria-label={t('layout.inspector')}
            data-panel-animating={right.animating ?? undefined}
            data-panel-resizing={right.resizing || undefined}
            hidden={right.hidden}
            inert={right.animating === 'closing' || undefined}
            style={{ gridRow: rows('right'), gridColumn: 6 }}
          >
            {sideHeader('right')}
            {Inspector ? <Inspector active={!inspectorCollapsed} /> : <PanePlaceholder name={t('layout.inspector')} />}
          </aside>
          <div className="lq-activity-bar lq-activity-right" role="toolbar" aria-orientation="vertical" aria-label={t('layout.inspector')}>
            <button
              ref={inspectorButton}
              type="button"
              className="lq-activity-button"
              aria-pressed={!inspectorCollapsed}
              title={t('layout.inspectorTitle')}
              onClick={(event) => {
                blurAfterClick(event);
                foldInspector(!inspectorCollapsed);
              }}
            >
              {t('layout.inspector')}
            </button>
            <span className="lq-activity-spacer" />
            <button
              type="button"
              className="lq-activity-button"
              title={updateWaiting ? t('layout.appSettingsUpdateTitle') : t('layout.appSettings')}
              aria-label={updateWaiting ? t('layout.appSettingsUpdate') : t('layout.appSettings')}
              onClick={(event) => {
                blurAfterClick(event);
                onOpenAppSettings();
              }}
            >
              {t('layout.settings')}
              {updateWaiting && <span className="lq-activity-dot" aria-hidden="true" />}
            </button>
          </div>
        </div>
      </div>
    </WorkspaceContext.Provider>
  );
}

/**
 * The frame draws again only for another workspace or other settings: the page above renders it
 * again after every change of the project store (each save says it is saving, then saved), and
 * every pane inside would draw again with it.
 */
export const EditorLayout = memo(Layout);

/** The 12-pixel separator between a side panel and the centre. */
function ResizeHandle({ side, panel, gridRow }: { side: Side; panel: SidePanel; gridRow: string }) {
  const { t } = useTranslation('editor');
  return (
    <div
      className={`lq-resize-handle ${side}PanelResizeHandle`}
      role="separator"
      aria-orientation="vertical"
      tabIndex={0}
      aria-label={t(side === 'left' ? 'layout.resizeLeft' : 'layout.resizeRight')}
      title={t(side === 'left' ? 'layout.resizeLeftTitle' : 'layout.resizeRightTitle')}
      style={{ gridRow, gridColumn: side === 'left' ? 3 : 5 }}
      {...panel.handle}
    />
  );
}

/** What a drop of the dragged files would do. */
export function dropOverlayText(t: (key: string, values?: Record<string, unknown>) => string, drag: FileDrag, busy: boolean, adding: boolean): string {
  if (busy) return t('mediaDrop.projectBusy');
  if (adding) return t('mediaDrop.stillAddingLast');
  if (drag.rejectedOnly) return t('mediaDrop.notMedia');
  return drag.count > 1 ? t('mediaDrop.dropMany', { count: drag.count }) : t('mediaDrop.dropOne');
}

function DropOverlay({ drag, busy, adding }: { drag: FileDrag; busy: boolean; adding: boolean }) {
  const { t } = useTranslation('editor');
  const refused = busy || adding || drag.rejectedOnly;
  return (
    <div className="lq-drop-overlay" data-refused={refused || undefined} role="status">
      {dropOverlayText(t, drag, busy, adding)}
    </div>
  );
}
