// The editor page: the one open project's working copy with its undo history. It derives what the
// panes show, hands them the commands that change the edit through the workspace context, and
// reports every committed change to the host, which saves it. Its visible frame is the layout.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type MutableRefObject, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { isDesktop as hasDesktopBridge } from '../core';
import { ffmpegRunner } from '../media/ffmpegRunner';
import type { Translate } from '../media/importChecks';
import { MediaImporter, sourcesMediaLabel, type ImportOptions } from '../media/mediaImport';
import { missingSourceIds, SourceRelinker, turnSourceInfo, unlistedStreams } from '../media/mediaSources';
import { withStreamClips } from '../media/streamClips';
import { importDroppedPaths, listenWindowFileDrops } from '../media/windowDrops';
import { usePendingRecordingImport } from '../recording/pendingRecordings';
import { magneticTimelinePrefs, silencePrefs } from '../prefs/preferences';
import type { LiftedClip, ProjectClip } from '../project/model/clips';
import { NO_MEDIA_LABEL, type ProjectDocument } from '../project/model/document';
import type { UndoHistory } from '../project/model/history';
import { mediaOf, type ProjectSource } from '../project/model/sources';
import { normalizeTracks, reanchorLifted, storylineStarts } from '../project/model/tracks';
import { frameAspect, settleGroups } from './clip_ops/groups';
import { matchesShortcut } from '../shell/shortcuts/shortcutMap';
import { AgentActivity, isAgentBusy } from '../ui/agentActivity';
import { isDialogOpen, isMenuOrSelectOpen, isTextEntry } from '../ui/interaction';
import { useSnackbar } from '../ui/snackbar';
import { applyCanvasChange, type CanvasChange } from './workspace/projectCanvas';
import { setClipProperties } from './clip_ops/appearance';
import { addMediaClips } from './clip_ops/media';
import { closeAllEmptySpace } from './clip_ops/emptySpace';
import type { ClipEdit, HistoryRules, SourceBook } from './workspace/history';
import { useCaptionCommands } from './workspace/captions/useCaptionCommands';
import { EditorLayout } from './layout/EditorLayout';
import { useEditHistory, type EditorNotice } from './workspace/useEditHistory';
import { useEditorAgentBridge } from './agent/useEditorAgentBridge';
import { transcriptLayout, useTranscriptEdits } from './workspace/useTranscriptEdits';
import { LocalSetupDialog } from './transcription/LocalSetupDialog';
import { useRunKeys } from './transcription/useRunKeys';
import { useSilenceTool } from './workspace/silence/useSilenceTool';
import { transcriptionGroupOf, useTranscriptionController } from './workspace/useTranscriptionController';
import { droppableMedia, dropOnStoryline } from './clip_ops/poolDrop';
import { revealTimelineTime } from './workspace/revealTime';
import type { PoolReveal } from './workspace/poolModel';
import { trackName, type ClipLaneRef } from './clip_ops/timelineModel';
import { committedDocument } from './workspace/committedDocument';
import { createPlayheadStore } from './workspace/playheadStore';
import { createTranscriptCutSignal } from './workspace/cutSignal';
import { useAppearanceCommands, withEffectPreview, withFreezePreview, withLengthPreview, withLookPreview } from './workspace/useAppearanceCommands';
import { useKeyframeSelection } from './workspace/useKeyframeSelection';
import { patchTextStyle, useTextCommands } from './workspace/useTextCommands';
import { useTransitionsController } from './workspace/useTransitionsController';
import { useElementCommands } from './workspace/elements/useElementCommands';
import { useProcessingJobs } from './workspace/useProcessingJobs';
import { useOpenGroup } from './workspace/useOpenGroup';
import { useVoiceoverTarget } from './workspace/useVoiceoverTarget';
import { useSavedSourceCheck } from './workspace/useSavedSourceCheck';
import type { PageWorkspace } from './workspace/useWorkspace';
import { sameList } from '../project/model/values';
import { buildWorkspaceContext, useStableList, useStableRecord } from './workspace/workspaceContext';
import { fileDragOf, type FileDrag } from './workspace/fileDrag';
import { exportSession } from './export/exportSession';

/** How near a keyframe an edit at the playhead lands on it: one frame at 30 fps. */
const KEYFRAME_SLACK = 1 / 30;

export interface EditCommands {
  undo(): void;
  redo(): void;
  canUndo: boolean;
  canRedo: boolean;
  undoAgentStep?: string;
  /** Keeps the settings a finished export used as the project's own, without an undo step. */
  keepOutput(output: ProjectDocument['output']): void;
}

export type EditCommandsRef = MutableRefObject<EditCommands | null> & { onChange?: () => void };

export interface TranscriptWorkspaceProps {
  initial: ProjectDocument;
  projectId: string;
  projectName: string;
  /**
   * Every change of the document, handed as the function that makes it: making it walks every word,
   * so the host makes it only when it needs it (a save, after the edits pause).
   */
  onChange(document: () => ProjectDocument): void;
  /** Undefined while the store still reads the stored history; null when there is none. */
  restoredHistory?: UndoHistory | null;
  onHistoryChange(history: UndoHistory): void;
  onOpenAppSettings(): void;
  onExitToProjects?: () => void;
  editCommandsRef?: EditCommandsRef;
  isNewProject?: boolean;
}

const NO_IDS: readonly string[] = [];
const exportRunning = () => exportSession.get().busy;
const NO_CLIPS: readonly ClipLaneRef[] = [];

const usedSourceIds = (clips: readonly ProjectClip[], lifted: readonly ProjectClip[]) =>
  new Set([...clips, ...lifted].map((clip) => clip.sourceId));

/**
 * The sources the document keeps: the opened ones, then those added since, with their replacements
 * (relinked, read again or turned) applied, less removed ones that no clip on the timeline still plays.
 */
export function persistedSources(
  opened: readonly ProjectSource[],
  added: readonly ProjectSource[],
  replaced: ReadonlyMap<string, ProjectSource>,
  removed: ReadonlySet<string>,
  used: ReadonlySet<string>,
): ProjectSource[] {
  const known = new Set(opened.map((s) => s.id));
  return [...opened, ...added.filter((s) => !known.has(s.id))]
    .filter((s) => !removed.has(s.id) || used.has(s.id))
    .map((s) => replaced.get(s.id) ?? s);
}

const withNewSources = (list: ProjectSource[], added: readonly ProjectSource[]) => [...list, ...added.filter((s) => !list.some((x) => x.id === s.id))];

/**
 * The effect that hands a new document to the page, made outside the render: a closure of the
 * render would put the document's maker in the render's scope, which the workspace's callbacks made
 * once keep from early renders on, and with it the whole document it made then.
 */
const handOver = (latest: RefObject<TranscriptWorkspaceProps>, document: () => ProjectDocument) => () => {
  latest.current.onChange(document);
};

export function TranscriptWorkspace(props: TranscriptWorkspaceProps) {
  const { t } = useTranslation('editor');
  const snackbar = useSnackbar();
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });

  const [opened] = useState(props.initial);
  const [isNewProject] = useState(props.isNewProject === true);
  const [isDesktop] = useState(hasDesktopBridge);
  const [extraSources, setExtraSources] = useState<ProjectSource[]>([]);
  const [removedSourceIds, setRemovedSourceIds] = useState<ReadonlySet<string>>(() => new Set());
  const [replaced, setReplaced] = useState<ReadonlyMap<string, ProjectSource>>(() => new Map());
  const [error, setError] = useState<string | null>(null);
  const [addingMedia, setAddingMedia] = useState(false);
  // An export holds the edit while it renders: the page's commands and the assistant's edits wait.
  const busy = useSyncExternalStore(exportSession.subscribe, exportRunning);
  const [docSelection, setDocSelection] = useState<[number, number] | null>(null);
  const [selectedPoolIds, setSelectedPoolIds] = useState<readonly string[]>(NO_IDS);
  const [poolSelectionAnchor, setPoolSelectionAnchor] = useState<string | null>(null);
  const [missing, setMissing] = useState<readonly string[]>(NO_IDS);
  const [relinkingSourceId, setRelinkingSourceId] = useState<string | null>(null);
  const [fileDragOver, setFileDragOver] = useState<FileDrag | null>(null);
  const [poolReveal, setPoolReveal] = useState<PoolReveal | null>(null);
  const [magneticTimeline, setMagneticTimeline] = useState(magneticTimelinePrefs.load);
  const [silence, updateSilencePrefs] = silencePrefs.usePrefs();
  const [playhead] = useState(() => createPlayheadStore());
  const [cutSignal] = useState(createTranscriptCutSignal);
  const [clipSelection, setClipSelection] = useState<readonly ClipLaneRef[]>(NO_CLIPS);

  const notifyNotice = useCallback(
    (notice: EditorNotice) => {
      snackbar.show(notice.text, { tone: notice.tone, action: notice.action, durationMs: notice.durationMs, quiet: notice.quiet });
    },
    [snackbar],
  );
  const notify = useCallback((text: string) => snackbar.show(text, { tone: 'success' }), [snackbar]);

  // Every step also ungroups what is left of a group with one clip, baking its look at the frame's
  // aspect as it is when the step is made.
  const aspect = useRef(frameAspect(opened.output));
  const [rules] = useState<HistoryRules>(() => ({ arrange: (state) => settleGroups(normalizeTracks(state), aspect.current) }));
  const book = useRef<SourceBook>({ opened: opened.sources, added: [], persisted: new Set(), removed: new Set() });
  const edit = useEditHistory({
    document: opened,
    rules,
    restoredHistory: props.restoredHistory,
    onHistoryChange: (history) => latest.current.onHistoryChange(history),
    sources: book.current,
    onRestoredSources: ({ add, removed }) => {
      setExtraSources((list) => withNewSources(list, add));
      setRemovedSourceIds((ids) => new Set([...ids, ...removed]));
    },
    notify: notifyNotice,
  });
  const { tip, historyReady, historyStatus, handleUndo, handleRedo, applyClips, completeClips, applyOutput, keepOutput } = edit;
  const showUndoable = useCallback((text: string) => edit.showUndoable(text), [edit.showUndoable]);
  const { openGroupId, handleOpenGroup } = useOpenGroup(tip.clips, tip.liftedClips);
  // Canvas changes are steps of the history; steps from before the page opened keep the opened ones.
  const output = edit.output ?? opened.output;
  aspect.current = frameAspect(output);

  const used = useMemo(() => usedSourceIds(tip.clips, tip.liftedClips), [tip.clips, tip.liftedClips]);
  // The same list while its sources are the same: most edits change the clips and not the sources
  // they play, and every reader of the list (the missing files' check among them) would start again.
  const sources = useStableList(
    useMemo(
      () => persistedSources(opened.sources, extraSources, replaced, removedSourceIds, used),
      [opened.sources, extraSources, replaced, removedSourceIds, used],
    ),
  );
  // A removed source that a clip plays again (an undo brought it back) is no longer removed.
  useEffect(() => {
    if ([...removedSourceIds].some((id) => used.has(id))) {
      setRemovedSourceIds((ids) => new Set([...ids].filter((id) => !used.has(id))));
    }
  }, [removedSourceIds, used]);
  book.current.added = extraSources;
  book.current.persisted = new Set(sources.map((s) => s.id));
  book.current.removed = removedSourceIds;

  const mediaLabel = opened.mediaLabel !== NO_MEDIA_LABEL || sources.length === 0 ? opened.mediaLabel : sourcesMediaLabel(sources);
  const media = sources[0] ? mediaOf(sources[0]) : opened.media;

  // ---- commitment to the host ----

  // Made on the first ask only, and once: a cut's frame has no need of it.
  const document = useMemo(() => {
    let made: ProjectDocument | undefined;
    return () =>
      (made ??= committedDocument({
        opened,
        anchoredMode: edit.anchoredMode,
        anchoredTip: edit.anchoredTip,
        legacyTip: edit.legacyTip,
        media,
        sources,
        mediaLabel,
        output,
      }));
  }, [opened, edit.anchoredMode, edit.anchoredTip, edit.legacyTip, media, sources, mediaLabel, output],
  );
  useEffect(handOver(latest, document), [document]);

  useEffect(() => {
    const ref = props.editCommandsRef;
    if (!ref) return;
    ref.current = {
      undo: handleUndo,
      redo: handleRedo,
      canUndo: historyStatus.pos > 0,
      canRedo: historyStatus.pos < historyStatus.stackLength - 1,
      keepOutput,
      ...(historyStatus.undoAgentStep !== undefined ? { undoAgentStep: historyStatus.undoAgentStep } : {}),
    };
    ref.onChange?.();
  }, [props.editCommandsRef, handleUndo, handleRedo, historyStatus, keepOutput]);
  useEffect(() => {
    const ref = props.editCommandsRef;
    return () => {
      if (!ref) return;
      ref.current = null;
      ref.onChange?.();
    };
  }, [props.editCommandsRef]);

  // Undo and redo keys anywhere on the page, except where the key belongs to a field, a dialog or a menu.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (isTextEntry(event.target instanceof Element ? event.target : null)) return;
      if (isDialogOpen() || isMenuOrSelectOpen()) return;
      if (matchesShortcut(event, 'undo')) {
        event.preventDefault();
        handleUndo();
      } else if (matchesShortcut(event, 'redo')) {
        event.preventDefault();
        handleRedo();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [handleUndo, handleRedo]);

  // ---- the magnetic timeline ----

  const tipRef = useRef(tip);
  tipRef.current = tip;
  const normaliseMagnetic = useCallback(() => {
    const { clips, headGapSec, liftedClips } = tipRef.current;
    const closed = closeAllEmptySpace(clips, headGapSec, liftedClips);
    if (closed.clips === clips && closed.headGap === headGapSec && closed.lifted === liftedClips) return;
    applyClips({ clips: closed.clips, headGapSec: closed.headGap, lifted: closed.lifted });
  }, [applyClips]);

  const normalisedOnOpen = useRef(false);
  useEffect(() => {
    if (!historyReady || normalisedOnOpen.current) return;
    normalisedOnOpen.current = true;
    if (magneticTimelinePrefs.load()) normaliseMagnetic();
  }, [historyReady, normaliseMagnetic]);

  const magnetOn = useRef(magneticTimeline);
  /** The magnetic timeline's switch; an assistant's switch shows no notice. */
  const switchMagneticTimeline = useCallback(
    (on: boolean, notify: boolean) => {
      // The reference, not the state, so that two calls in one event normalise once.
      if (on && !magnetOn.current) normaliseMagnetic();
      magnetOn.current = on;
      magneticTimelinePrefs.save(on);
      setMagneticTimeline(on);
      if (notify) snackbar.show(t(on ? 'workspace.magnetOn' : 'workspace.magnetOff'), { tone: 'info' });
    },
    [normaliseMagnetic, snackbar, t],
  );
  const handleToggleMagneticTimeline = useCallback((on: boolean) => switchMagneticTimeline(on, true), [switchMagneticTimeline]);

  // ---- media ----

  const sourcesRef = useRef(sources);
  sourcesRef.current = sources;
  const translate = useCallback<Translate>((key, values) => t(key, values), [t]);
  const [importer] = useState(
    () =>
      new MediaImporter({
        runner: ffmpegRunner,
        sources: () => sourcesRef.current,
        removedSourceIds: () => book.current.removed,
        addSources: (added) => {
          setExtraSources((list) => [...list, ...added]);
          if (added.length > 0 && !quietImport.current) setPoolReveal({ at: Date.now(), ids: added.map((s) => s.id) });
        },
        t: (key, values) => translateRef.current(key, values),
        showError: (text) => setError(text),
        showNotice: (text) => snackbar.show(text, { tone: 'info' }),
        showSuccess: (text) => snackbar.show(text, { tone: 'success', quiet: true }),
      }),
  );
  const translateRef = useRef(translate);
  translateRef.current = translate;
  // Voiceover takes go to the timeline, so their import does not point at them in the media panel.
  const quietImport = useRef(false);

  const sourcesChecked = useSavedSourceCheck({
    isDesktop,
    opened: opened.sources,
    current: sourcesRef,
    sources,
    playhead,
    t: translateRef,
    replace: (fresh) => {
      if (fresh.length > 0) setReplaced((map) => new Map([...map, ...fresh.map((s) => [s.id, s] as const)]));
      // Files saved without a source per sound stream get them, from the facts as they are now.
      const streams = unlistedStreams(opened.sources, fresh, sourcesRef.current);
      if (streams.parents.length === 0) return;
      setExtraSources((list) => withNewSources(list, streams.companions));
      setStreamParents((ids) => [...ids, ...streams.parents]);
    },
    showError: setError,
    snackbar,
  });

  // A file without a source per sound stream gets its clips split by stream once its streams are
  // known (saved, or read again where the project's writer did not list them) and the history is
  // there, as when it is placed; the split completes the project as opened, so it is no step to undo.
  const [streamParents, setStreamParents] = useState<readonly string[]>(NO_IDS);
  useEffect(() => {
    if (!historyReady || streamParents.length === 0) return;
    const parents = new Set(streamParents);
    setStreamParents(NO_IDS);
    const { clips, liftedClips, headGapSec } = tipRef.current;
    const chosen = [...clips, ...liftedClips].filter((c) => parents.has(c.sourceId)).map((c) => c.id);
    const state = { clips, lifted: liftedClips, headGapSec };
    const split = withStreamClips(state, chosen, sourcesRef.current);
    if (split !== state) completeClips(split);
  }, [historyReady, streamParents, completeClips]);

  const importMediaPaths = useCallback(
    async (paths: readonly string[], options?: ImportOptions & { quiet?: boolean }) => {
      setAddingMedia(true);
      quietImport.current = options?.quiet === true;
      try {
        return await importer.importPaths(paths, options);
      } finally {
        quietImport.current = false;
        setAddingMedia(importer.busy);
      }
    },
    [importer],
  );
  // A take saved by the recorder while this project is open joins its media; a voiceover also
  // lands on the timeline at the playhead where it was recorded.
  const importFinishedRecordings = useVoiceoverTarget({
    playhead,
    tip: tipRef,
    sources,
    applyClips,
    canvas: () => ({ width: output?.width ?? 0, height: output?.height ?? 0 }),
    setClipSelection,
    importMediaPaths,
    notify,
    showError: setError,
    addedText: t('timeline.voiceoverAdded'),
    browser: {
      busy: () => busy,
      adding: () => addingMedia || importer.busy,
      addFiles: (files, options) => importer.addBrowserFiles(files, options),
      insertFirstClip: (sourceId) => handleInsertPoolSources([sourceId]).length > 0,
      texts: {
        busy: t('timeline.browserTake.busy'),
        adding: t('timeline.browserTake.adding'),
        noDuration: t('timeline.browserTake.noDuration'),
        addedToTimeline: t('timeline.browserTake.addedToTimeline'),
        cannotAdd: t('timeline.browserTake.cannotAdd'),
        addedTo: (audioTrack) => {
          const name = trackName('audio', audioTrack);
          return t('timeline.browserTake.addedTo', { track: t(`timeline.trackNames.${name.key}`, { number: name.number }) });
        },
      },
    },
  });
  usePendingRecordingImport(importFinishedRecordings);

  useEffect(() => {
    if (!isDesktop) return;
    const drops = { importer, t: translate, showInfo: (text: string) => snackbar.show(text, { tone: 'info' }) };
    const stop = listenWindowFileDrops(
      (drop) => {
        // Under a modal dialog a drop adds no media (the dialog may take it), so no overlay offers it.
        if (drop.type === 'enter') setFileDragOver(isDialogOpen() ? null : fileDragOf(drop.paths));
        else if (drop.type === 'leave') setFileDragOver(null);
        else if (drop.type === 'drop') {
          setFileDragOver(null);
          importDroppedPaths(drop.paths, drops);
        }
      },
      { blocked: () => isAgentBusy(AgentActivity.get()) },
    );
    stop.catch((failure: unknown) => console.warn('[media-drop] could not listen for file drops', failure));
    return () => void stop.then((unlisten) => unlisten()).catch(() => undefined);
  }, [isDesktop, importer, translate, snackbar]);

  const handleInsertPoolSources = useCallback(
    (ids: readonly string[], at?: number) => {
      const chosen = droppableMedia(ids, sourcesRef.current);
      const { clips, liftedClips, headGapSec } = tipRef.current;
      let placed: ClipEdit & { newIds: readonly string[] };
      if (at === undefined) {
        const result = addMediaClips(clips, chosen, undefined, liftedClips.map((c) => c.id));
        placed = { clips: result.clips, newIds: result.newIds };
      } else {
        // The new clips go in as one block starting at the time, without snapping.
        const result = dropOnStoryline({ clips, headGapSec, lifted: liftedClips }, chosen, at, 0, [], magnetOn.current);
        placed = 'edit' in result ? { ...result.edit, newIds: result.newIds } : { clips, newIds: [] };
      }
      if (placed.newIds.length === 0) return placed.newIds;
      // Every sound stream of a file with several gets a sound clip of its own under the picture.
      const state = { clips: placed.clips, lifted: placed.lifted ?? liftedClips, headGapSec: placed.headGapSec ?? headGapSec };
      const split = withStreamClips(state, placed.newIds, sourcesRef.current);
      if (split !== state) placed = { ...placed, ...split };
      const { newIds, ...step } = placed;
      applyClips(step);
      const index = step.clips.findIndex((c) => c.id === newIds[0]);
      const start = storylineStarts(step.clips, step.headGapSec ?? headGapSec)[index];
      if (start !== undefined) requestAnimationFrame(() => revealTimelineTime(start));
      return newIds;
    },
    [applyClips],
  );

  const handleSetClipTransform = useCallback(
    (id: string, pose: { x: number; y: number; scale: number }, sourceTime: number | null) => {
      const { clips, liftedClips } = tipRef.current;
      const patch = { x: pose.x, y: pose.y, scale: pose.scale };
      if (clips.some((clip) => clip.id === id)) {
        const next = setClipProperties(clips, id, patch, sourceTime, KEYFRAME_SLACK);
        if (next !== clips) applyClips({ clips: next });
      } else {
        const next = setClipProperties(liftedClips, id, patch, sourceTime, KEYFRAME_SLACK) as LiftedClip[];
        if (next !== liftedClips) applyClips({ clips, lifted: next });
      }
    },
    [applyClips],
  );

  const handleRemovePoolSources = useCallback(
    (ids: readonly string[]) => {
      const gone = new Set(ids);
      const { clips, liftedClips } = tipRef.current;
      const keep = (clip: ProjectClip) => !gone.has(clip.sourceId);
      if (clips.some((c) => !keep(c)) || liftedClips.some((c) => !keep(c))) {
        applyClips({ clips: clips.filter(keep), lifted: liftedClips.filter(keep) });
      }
      setRemovedSourceIds((removed) => new Set([...removed, ...gone]));
      setSelectedPoolIds((selected) => selected.filter((id) => !gone.has(id)));
    },
    [applyClips],
  );

  const addPastedSources = useCallback((added: readonly ProjectSource[]) => {
    setExtraSources((list) => withNewSources(list, added));
  }, []);

  // Missing files are looked for whenever the source list changes (desktop only).
  useEffect(() => {
    if (!isDesktop) return;
    let current = true;
    missingSourceIds(sources).then(
      (ids) => current && setMissing((known) => (sameList(known, ids) ? known : ids)),
      (failure: unknown) => console.warn('[media] could not check for missing files', failure),
    );
    return () => {
      current = false;
    };
  }, [isDesktop, sources]);

  // The notice of the last relink refused, taken down once a relink goes through.
  const relinkRefusal = useRef<string | null>(null);
  const [relinker] = useState(
    () =>
      new SourceRelinker({
        runner: ffmpegRunner,
        sources: () => sourcesRef.current,
        latestClipOut: (id) =>
          [...tipRef.current.clips, ...tipRef.current.liftedClips]
            .filter((c) => c.sourceId === id)
            .reduce((out, c) => Math.max(out, c.out), 0),
        replaceSource: (source) => {
          const gone = sourcesRef.current.find((s) => s.id === source.id)?.sourcePath;
          setReplaced((map) => new Map([...map, [source.id, source]]));
          // A notice about the file at its old place, or about a pick refused before, no longer holds.
          setError((shown) =>
            shown !== null && ((gone !== undefined && shown.includes(gone)) || shown === relinkRefusal.current) ? null : shown,
          );
        },
        t: (key, values) => translateRef.current(key, values),
        showError: (text) => {
          relinkRefusal.current = text;
          setError(text);
        },
        showSuccess: (text) => snackbar.show(text, { tone: 'success' }),
      }),
  );
  // A playable copy made for slow-seeking footage becomes the source's proxy; its file stays the source.
  const handleSwitchProxy = useCallback((id: string, proxyPath: string) => {
    const source = sourcesRef.current.find((s) => s.id === id);
    if (source && source.proxyPath !== proxyPath) setReplaced((map) => new Map([...map, [id, { ...source, proxyPath }]]));
  }, []);
  // A turned file keeps its path; a playable copy made for the old turn no longer fits it.
  const handleTurnSources = useCallback((ids: readonly string[], degrees: -90 | 90) => {
    const turned = sourcesRef.current
      .filter((s) => ids.includes(s.id))
      .map((s) => ({ ...s, proxyPath: s.sourcePath, info: turnSourceInfo(s.info, degrees) }))
      .filter((s) => s.info !== sourcesRef.current.find((x) => x.id === s.id)?.info);
    if (turned.length > 0) setReplaced((map) => new Map([...map, ...turned.map((s) => [s.id, s] as const)]));
  }, []);
  const handleRelinkSource = useCallback(
    async (id: string) => {
      if (relinkingSourceId !== null) return;
      setRelinkingSourceId(id);
      try {
        await relinker.relinkSource(id, missing);
      } finally {
        setRelinkingSourceId(null);
      }
    },
    [relinker, missing, relinkingSourceId],
  );

  // ---- the transcript ----

  const clearDocSelection = useCallback(() => setDocSelection(null), []);
  const showInfo = useCallback((text: string) => snackbar.show(text, { tone: 'info' }), [snackbar]);
  const transcription = useTranscriptionController({ edit, sources, sourcesChecked, snackbar, ...useRunKeys() });
  const transcriptionGroup = useStableRecord(transcriptionGroupOf(transcription));
  const transcribing = transcription.projectTx.status === 'extracting' || transcription.projectTx.status === 'transcribing';
  const transcriptGroup = useTranscriptEdits({
    edit,
    sources,
    busy,
    addingMedia: addingMedia || importer.busy,
    transcribing,
    silence,
    projectId: props.projectId,
    magneticTimeline,
    clipSelection,
    setClipSelection,
    addPastedSources,
    playhead,
    cutSignal,
    clearDocSelection,
    showInfo,
    t: translate,
  });

  const captionGroup = useStableRecord(useCaptionCommands(edit, transcriptGroup.captions, tip.clips, tip.liftedClips, sources));

  // ---- the silence tool ----

  const silenceGroup = useStableRecord(
    useSilenceTool({
      sources,
      clips: tip.clips,
      liftedClips: tip.liftedClips,
      headGapSec: tip.headGapSec,
      isDesktop,
      busy: busy || addingMedia || importer.busy,
      applyClips,
      showUndoable,
      showInfo,
      playhead,
      clipSelection,
      setClipSelection,
      speechDocument: transcriptGroup.speechDocument,
      trimmedGapIds: edit.anchoredMode ? edit.anchoredTip.trims : NO_IDS,
      wordGapSettings: silence,
      t: translate,
    }),
  );

  // ---- project settings ----

  const outputRef = useRef(output);
  outputRef.current = output;
  const changeProjectSettings = useCallback(
    (change: CanvasChange) => {
      const next = applyCanvasChange(outputRef.current, change);
      if (next === outputRef.current) return false;
      applyOutput(next);
      return true;
    },
    [applyOutput],
  );

  // ---- the inspector's edits ----

  const appearance = useAppearanceCommands({ tip: tipRef, sources, outputFps: output?.fps, applyClips, showUndoable });
  const textCommands = useTextCommands({
    tip: tipRef,
    applyClips,
    setClipSelection,
    showUndoable,
    showInfo,
    addedText: translate('textPanel.added'),
    addedEffect: (kind) => translate('effectsPanel.added', { effect: translate(`effectsPanel.kinds.${kind}.name`) }),
    effectsNeedMedia: translate('effectsPanel.needMedia'),
  });
  const { textPreview } = textCommands;
  const keyframeSelection = useKeyframeSelection({
    tip: tipRef,
    applyClips,
    showUndoable,
    removedText: (count) => translate('workspaceFeedback.keyframesRemoved', { count }),
  });
  // A freeze frame's length being chosen is the storyline the timeline, the player and the
  // transcript follow while that clip stays selected; only its commit makes a step.
  const storyTip = useMemo(() => withFreezePreview(tip, appearance.freezePreview, clipSelection), [tip, appearance.freezePreview, clipSelection]);
  const freezePreviewDoc = useMemo(
    () =>
      storyTip === tip
        ? transcriptGroup.speechDocument
        : transcriptLayout(edit.anchoredMode, { ...edit.anchoredTip, clips: storyTip.clips, liftedClips: storyTip.liftedClips }, sources),
    [storyTip, tip, transcriptGroup.speechDocument, edit.anchoredMode, edit.anchoredTip, sources],
  );
  // The timeline also draws a zoom block's length while it is being chosen.
  const lengthTip = useMemo(() => withLengthPreview(storyTip, appearance.effectPreview), [storyTip, appearance.effectPreview]);
  const previewTip = useMemo(() => {
    const looked = withLookPreview(withEffectPreview(storyTip, appearance.effectPreview), appearance.lookPreview, sources, output?.fps);
    return textPreview ? { ...looked, liftedClips: patchTextStyle(looked.liftedClips, textPreview.clipId, textPreview.patch) } : looked;
  }, [storyTip, appearance.effectPreview, appearance.lookPreview, sources, textPreview, output?.fps]);
  const transitions = useTransitionsController({
    storyline: tip.clips,
    lifted: tip.liftedClips,
    headGapSec: tip.headGapSec,
    sources,
    applyClips,
    showUndoable,
    showNotice: showInfo,
    clipSelection,
    setClipSelection,
  });
  const elementGroup = useStableRecord(
    useElementCommands({
      isDesktop,
      sources,
      removedSourceIds,
      canvas: output,
      tip: tipRef,
      applyClips,
      addSources: addPastedSources,
      insertOnStoryline: handleInsertPoolSources,
      setClipSelection,
      showUndoable,
      showError: setError,
      t: translate,
      busy: busy || addingMedia || importer.busy,
    }),
  );
  const processingJobs = useProcessingJobs({
    isDesktop,
    tip: tipRef,
    sources,
    busy: busy || addingMedia || importer.busy,
    handleSetClipBackground: appearance.handleSetClipBackground,
    handleSetClipAudio: appearance.handleSetClipAudio,
    notify,
    historyEntry: () => {
      const now = edit.historyNowRef.current;
      return now?.stack[now.pos];
    },
    assistantIdle: () => edit.assistantSteps.assistantIdle(),
  });
  const inspectorGroup = useStableRecord({
    ...appearance,
    ...keyframeSelection,
    ...textCommands,
    ...processingJobs,
    previewClips: previewTip.clips,
    previewLifted: previewTip.liftedClips,
    transitions,
  });

  // ---- the assistant's requests for this project ----

  useEditorAgentBridge({
    projectId: props.projectId,
    enabled: isDesktop && historyReady,
    edit,
    sources,
    magneticTimeline,
    busy: busy || addingMedia || importer.busy,
    playhead,
    clipSelection,
    setClipSelection,
    relinkSource: (id, path) => relinker.relinkSourceToPath(id, path),
    setMagneticTimeline: (on) => switchMagneticTimeline(on, false),
    openGroupId,
    setOpenGroup: handleOpenGroup,
    transcript: transcriptGroup,
    silence: silenceGroup,
    wordPadding: silence,
    transcriptionStatus: transcription.projectTx.status,
    cancelTranscription: transcription.handleCancelProjectTranscription,
    transcriptionRun: {
      stage: transcription.projectTx.progress.stage,
      fraction: transcription.projectTx.progress.fraction,
      detail: transcription.projectTx.displayDetail,
      error: transcription.projectTx.error,
      provider: transcription.provider,
      methodState: transcription.methodState,
      untranscribedParts: transcription.uncoveredRanges.length,
      start: (everything) => transcription.startProjectTranscription(everything),
    },
    document,
    changeCaptions: captionGroup.handleChangeCaptions,
    elements: elementGroup,
    error,
    missingSourceIds: missing,
    projectName: props.projectName,
    hasPicture: opened.kind === 'video',
    changeCanvas: changeProjectSettings,
    media: { importPaths: importMediaPaths, removeSources: handleRemovePoolSources, insertAt: handleInsertPoolSources, addPastedSources },
    processing: processingJobs,
    setClipBackground: appearance.handleSetClipBackground,
    setClipEnhancement: (clipId, enhancement) => appearance.handleSetClipAudio([clipId], { enhancement }, 0),
  });

  // ---- the workspace context ----

  const persistedIds = useMemo(() => new Set(sources.map((s) => s.id)), [sources]);
  const shownPoolIds = useMemo(() => selectedPoolIds.filter((id) => persistedIds.has(id)), [selectedPoolIds, persistedIds]);
  const selection = useStableRecord({
    docSelection,
    setDocSelection,
    selectedPoolIds: shownPoolIds,
    setSelectedPoolIds,
    poolSelectionAnchor: poolSelectionAnchor !== null && persistedIds.has(poolSelectionAnchor) ? poolSelectionAnchor : null,
    setPoolSelectionAnchor,
  });
  const mediaCommands = useStableRecord({
    importMediaPaths,
    handleInsertPoolSources,
    handleRemovePoolSources,
    addPastedSources,
    addingMedia: addingMedia || importer.busy,
    busy,
    fileDragOver,
    poolReveal,
  });
  const previewGroup = useStableRecord({
    isDesktop,
    sources,
    missingSourceIds: missing,
    relinkingSourceId,
    handleRelinkSource,
    handleTurnSources,
    handleSwitchProxy,
  });
  const documentGroup = useStableRecord({ handleUndo, handleRedo, historyStatus });
  const editingGroup = useStableRecord({
    clips: tip.clips,
    liftedClips: tip.liftedClips,
    freezePreviewClips: lengthTip.clips,
    freezePreviewDoc,
    durationPreviewLifted: lengthTip.liftedClips,
    headGapSec: tip.headGapSec,
    magneticTimeline,
    handleToggleMagneticTimeline,
    openGroupId,
    handleOpenGroup,
    playhead,
    cutSignal,
    clipSelection,
    setClipSelection,
    applyClips,
    applyPastedClips: transcriptGroup.applyPastedClips,
    showUndoable,
    showInfo,
    handleSetClipTransform,
    silencePrefs: silence,
    updateSilencePrefs,
  });
  const projectGroup = useStableRecord({
    projectId: props.projectId,
    projectName: props.projectName,
    output,
    changeProjectSettings,
    hasVideo: opened.kind === 'video',
  });
  const noticeGroup = useStableRecord({ error, setError, notify });
  const workspace: PageWorkspace = useMemo(
    () =>
      buildWorkspaceContext(
        { selection, mediaCommands },
        {
          ...previewGroup,
          ...documentGroup,
          ...editingGroup,
          ...projectGroup,
          ...noticeGroup,
          ...inspectorGroup,
          ...transcriptGroup,
          ...transcriptionGroup,
          ...silenceGroup,
          ...captionGroup,
          ...elementGroup,
          domainVersion: 'nested' as const,
        },
      ),
    [selection, mediaCommands, previewGroup, documentGroup, editingGroup, projectGroup, noticeGroup, inspectorGroup, transcriptGroup, transcriptionGroup, silenceGroup, captionGroup, elementGroup],
  );

  return (
    <>
      <EditorLayout
        workspace={workspace}
        isNewProject={isNewProject}
        startDocument={opened}
        onExitToProjects={props.onExitToProjects}
        onOpenAppSettings={props.onOpenAppSettings}
      />
      {transcription.showLocalSetup && (
        <LocalSetupDialog
          onReady={transcription.handleLocalSetupReady}
          onCancel={transcription.dismissLocalSetup}
          onChooseOnline={transcription.handleLocalSetupChooseOnline}
        />
      )}
    </>
  );
}

