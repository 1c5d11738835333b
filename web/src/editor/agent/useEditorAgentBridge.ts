// The editor's end of the bridge: while a project is open and its undo history loaded, one loop
// claims the requests for that project, checks them, refuses a changing command made against an
// older state of the edit (the revision), runs the command through the editor's own operations as
// one undoable step tagged as the assistant's, records the change in the project's AI history and
// answers. The revision's count moves only with changes no bridge request made: the user's edits,
// undo and redo, results that arrive on their own. Beside it a second loop takes the project's
// visual plans, which land as the user's own steps.

import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { activeAgentClientName } from '../../assistant/agentSessions';
import { clearEditorPresence, writeEditorPresence } from '../../assistant/bridgeFiles';
import { AgentBridgeLoop, VISUAL_PLAN_FILES, type BridgeChannel, type BridgeReply } from '../../assistant/bridgeLoop';
import { liftedStart, storylineStarts } from '../../project/model/tracks';
import { AiHistoryLog, changedClipIds } from '../../project/store/aiHistoryLog';
import { shareAiHistory } from '../workspace/aiChanges';
import { addRecentAiEdit, setRecentAiEditsReveal } from '../../assistant/recentAiEdits';
import { recordUsage } from '../../shell/usage';
import { projectStore } from '../../shell/useProjectStore';
import { AgentActivity } from '../../ui/agentActivity';
import { AGENT_EXPORT_BUSY, agentCancelExport, agentExportStatus, startAgentExport } from '../export/agentExport';
import { agentEncoderChoice, agentExportOutput, agentExportSummary, type AgentExportAsk } from '../export/agentExportSettings';
import type { VideoCodec } from '../render/encoderArgs';
import { exportEncoders, exportSession } from '../export/exportSession';
import * as fs from '../../core/fs';
import { filesOf, spokenWordsOf, type CommandContext, type CommandOutcome } from '../clip_ops/timelineCommands';
import { noticeText } from '../workspace/noticeText';
import { frameAspect } from '../clip_ops/groups';
import type { EditHistory } from '../workspace/useEditHistory';
import { undoneMessage } from '../workspace/historySteps';
import { landHeldEdit } from '../workspace/editAfterPaint';
import { carriesRevision, checkEditorRequest, isGuarded, type EditorRequest } from './editorRequestCheck';
import type { TimelineEdit } from './requestShapes';
import { editRefusal, NOTHING_CHANGED, timelineOutcome, type ActionOutcome } from './timelineActions';
import { mediaReport, timelineReport } from './timelineReport';
import { EDITOR_BUSY, TRANSCRIPT_COMMANDS, transcribedClipIds, transcriptCommands, transcriptViewOf } from './transcriptCommands';
import { visualPlanChannel } from './visualPlanChannel';
import type { EditorAgentInputs } from './editorAgentInputs';
import { loudnessCommand } from './loudnessCommand';
import { setCanvasCommand } from './canvasCommand';
import { MEDIA_COMMANDS, mediaCommands } from './mediaCommands';
import { SILENCE_COMMANDS, silenceCommands } from './silenceCommands';
import { CLEANUP_PROMPT, PROOFREAD_GUIDE } from '../ai_text/prompts';
import { editorCursor } from './editorCursor';
import { importFontCommand, listFontsCommand } from './fontCommands';
import { TEXT_PRESET_COMMANDS, textPresetCommand } from './textPresetCommands';
import { captureOperation, pageFrames, saveFrameOperation } from './workspaceFrames';
import { clipboardOperation } from './workspaceClipboard';
import { timelineViewport } from '../workspace/timelineViewport';
import { panelsOperation } from './workspacePanels';
import { GROUP_VIEW_OPERATIONS, groupViewOperation } from './workspaceGroupView';
import { ELEMENT_OPERATIONS, elementOperation } from './workspaceElements';
import { PROCESSING_OPERATIONS, processingOperation } from './workspaceProcessing';
import { errorText, fileExists } from '../../project/store/files';
import { isPlainObject } from '../../project/model/values';
import { syncAudioOutcome } from './syncAudio';
import { CAPTION_COMMANDS, captionCommand } from './captionCommands';
import { CAPTION_BLOCK_COMMANDS, captionBlockCommand } from './captionBlocks';
import { CLIP_CAPTION_COMMANDS, clipCaptionCommand } from './clipCaptions';
import { readTrackEntry, subtitleStreamsOf } from '../workspace/captions/captionTracks';
import { trackName } from '../workspace/captions/captionsModel';
import { ffmpegRunner } from '../../media/ffmpegRunner';
import { PREVIEW_VIEWPORT_OPERATIONS, runPreviewViewport, runTransport, TRANSPORT_OPERATIONS, WORKSPACE_BUSY, workspaceBusyRefusal } from './workspaceTransport';
import { previewViewport } from '../workspace/previewViewport';
import type { FrameFormat, FrameSize } from '../playback/frameCapture';

export const STALE_REVISION =
  'The project changed in Lumenquill since you last read it (the user edited it, or a transcription finished), so nothing was done. Read it again (get_timeline, or get_transcript / find_silences for those tools) and re-plan this step against what is there now.';

const COMMIT_LIMIT_MS = 8_000;
const COMMIT_POLL_MS = 25;
const LABEL_LIMIT = 160;
const SELECT_LIMIT_MS = 1_000;
const SELECT_POLL_MS = 10;
const SETTLE_LIMIT_MS = 1_500;
/** How long the export settings wait for this computer's encoder check before leaving the encoders out. */
const ENCODER_CHECK_MS = 5_000;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** After the next paint (a zoom lands in the layout that follows it), or a quarter second where no frame comes. */
const nextFrame = () =>
  Promise.race([new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve()))), sleep(250)]);

/** Up to 8 base-36 characters, made anew each time the editor opens a project. */
const revisionToken = () => Math.random().toString(36).slice(2, 10) || '0';

const LABELS: Record<string, string> = {
  delete: 'Delete clips',
  split: 'Split a clip',
  detach_audio: 'Detach audio',
  delete_lane: 'Delete part of a clip',
  group: 'Group clips',
  ungroup: 'Ungroup clips',
  move_audio: 'Move audio',
  transition: 'Transitions',
  picture_transition: 'Picture transition',
  delete_track: 'Delete a track',
  add_effect: 'Add an effect',
  look: 'Change a clip’s look',
  framing: 'Fit or fill',
  reset_look: 'Reset a clip’s look',
  speed: 'Speed',
  freeze: 'Freeze frame',
  set_effect: 'Edit an effect',
  restore_lane: 'Restore part of a clip',
  trim: 'Trim',
  duplicate: 'Duplicate clips',
  move: 'Move a clip',
  trim_edge: 'Trim a clip',
  close_gaps: 'Close gaps',
  close_gap: 'Close a gap',
  move_to_time: 'Move a clip',
  set_video_track: 'Move a clip to another track',
  to_main_track: 'Move a clip to the main track',
  keyframes: 'Keyframes',
  undo: 'Undo',
  redo: 'Redo',
  clip_audio: 'Change clip audio settings',
  clip_crop: 'Crop or flip a clip',
  chroma_key: 'Change chroma key',
  text_animation: 'Set text animation',
  group_look: 'Change a group’s look',
  group_keyframes: 'Group keyframes',
  group_reset_look: 'Reset a group’s look',
  add_text: 'Add text',
  set_text: 'Edit text',
  sync_audio: 'Sync audio',
};

/** The actions whose reply names the clips they made. */
const NEW_CLIP_ACTIONS = new Set(['add_text', 'add_effect', 'freeze']);

const COMMAND_LABELS: Record<string, string> = {
  cut_words: 'Cut words',
  restore_cut: 'Restore words',
  export_transcript: 'Save transcript',
  remove_silences: 'Remove silences',
  word_gaps: 'Remove word gaps',
  normalize_clip_audio: 'Normalize clip audio',
  proofread: 'Proofread',
  set_canvas: 'Change the canvas',
  captions: 'Captions',
  add_media: 'Add media',
  remove_media: 'Remove media',
  add_to_timeline: 'Add clips',
  add_at_time: 'Add a clip',
  paste_words: 'Paste words',
  transcribe: 'Transcribe',
  caption_breaks: 'Caption breaks',
  clip_captions: 'Captions from',
};

/**
 * The reply of a change made in the open project whose file could not be written. It stays a
 * success: the change is there, in the editor and its undo history, and an assistant told it failed
 * would make it a second time. It says so and why, in words and in `saved` false.
 */
function unsavedReply(reply: BridgeReply, reason: string): BridgeReply {
  const note = `The change is made in the project open in Lumenquill, but the project could not be saved (${reason}). Do not make the change again. Tell the user: Lumenquill shows that the project is not saved, and saves it with the next change or File > Save once the cause is fixed.`;
  const data = reply.data ?? {};
  return {
    ...reply,
    message: reply.message ? `${reply.message} ${note}` : note,
    data: isPlainObject(data) ? { ...data, saved: false, saveError: reason } : data,
  };
}

function labelOf(request: EditorRequest): string {
  if (request.command === 'hide_words') return request.args?.hidden === false ? 'Restore text' : 'Remove text, keep video';
  if (request.command === 'copy_words') return request.args?.cut === true ? 'Cut words' : 'Copy words';
  if (request.command === 'workspace_control') return String(request.args?.operation).replaceAll('.', ' ');
  if (request.command !== 'timeline_edit') return COMMAND_LABELS[request.command] ?? 'AI edit';
  return (LABELS[request.edit?.action ?? ''] ?? 'AI edit').trim().slice(0, LABEL_LIMIT);
}

export function useEditorAgentBridge(inputs: EditorAgentInputs): void {
  const { t, i18n } = useTranslation('editor');
  const latest = useRef({ inputs, t, i18n });
  latest.current = { inputs, t, i18n };
  const { projectId, enabled } = inputs;
  const [token] = useState(revisionToken);

  useEffect(() => {
    if (!enabled) return;
    const aborts = new AbortController();
    const history = new AiHistoryLog(projectId);
    const unshareHistory = shareAiHistory(history);
    void history.load();
    const revision = () => `${token}.${latest.current.inputs.edit.userEditCountRef.current ?? 0}`;
    const entryNow = () => {
      const now = latest.current.inputs.edit.historyNowRef.current;
      return now?.stack[now.pos];
    };

    /** Waits until the history moved off `before`, for at most 8 seconds; whether it did. */
    const committed = async (before: unknown): Promise<boolean> => {
      for (let waited = 0; waited < COMMIT_LIMIT_MS; waited += COMMIT_POLL_MS) {
        if (entryNow() !== before) break;
        await sleep(COMMIT_POLL_MS);
      }
      await sleep(COMMIT_POLL_MS);
      return entryNow() !== before;
    };

    const until = async (check: () => boolean): Promise<boolean> => {
      for (let waited = 0; waited < COMMIT_LIMIT_MS && !check(); waited += COMMIT_POLL_MS) await sleep(COMMIT_POLL_MS);
      return check();
    };

    /** Lands a timeline outcome as one step of the history, as a paste lands it when `pasted`; whether it did. */
    const landStep = async (outcome: CommandOutcome, pasted: boolean): Promise<boolean> => {
      if (outcome === null || 'refused' in outcome) return false;
      const now = latest.current.inputs;
      const before = entryNow();
      if (outcome.addedSources && outcome.addedSources.length > 0) now.media.addPastedSources(outcome.addedSources);
      now.edit.showUndoable(noticeText(latest.current.t, outcome.notice));
      const step = { clips: outcome.edit.clips, headGapSec: outcome.edit.headGapSec, lifted: outcome.edit.lifted, copies: outcome.copies };
      if (pasted) now.transcript.applyPastedClips(step, (outcome.selection ?? []).map((entry) => entry.clipId));
      else now.edit.applyClips(step);
      if (outcome.selection) now.setClipSelection(outcome.selection);
      return committed(before);
    };

    const runTimelineEdit = async (edit: TimelineEdit, busySentence = EDITOR_BUSY): Promise<BridgeReply> => {
      const { inputs: now, t: text } = latest.current;
      const before = entryNow();
      if (edit.action === 'undo' || edit.action === 'redo') {
        const status = now.edit.historyStatus;
        const can = edit.action === 'undo' ? status.pos > 0 : status.pos < status.stackLength - 1;
        if (!can) return { ok: true, message: edit.action === 'undo' ? 'Nothing to undo.' : 'Nothing to redo.', data: { changed: false } };
        // The history is the project's, shared by the user and every assistant: the reply names the
        // step it took back, so that a caller can tell when that step was not its own.
        const undone = status.undoAgentStep;
        if (edit.action === 'undo') now.edit.handleUndo();
        else now.edit.handleRedo();
        const changed = await committed(before);
        if (edit.action === 'redo') return { ok: true, message: 'Redid one step.', data: { changed } };
        return { ok: true, message: undoneMessage(undone), data: { changed, undoneStep: undone ?? null, undoneBy: undone === undefined ? 'user' : 'assistant' } };
      }
      if (now.busy) return { ok: false, message: busySentence };
      const { tip } = now.edit;
      const known = new Set([...tip.clips, ...tip.liftedClips].map((c) => c.id));
      const named = [
        ...((edit.clipIds as string[] | undefined) ?? []),
        ...[edit.clipId, edit.partnerClipId, edit.referenceClipId].filter((id): id is string => typeof id === 'string'),
      ];
      const missing = [...new Set(named.filter((id) => !known.has(id)))];
      if (missing.length > 0) return { ok: false, message: `No clip ${missing.join(', ')} on the timeline. Read the ids with get_timeline.` };
      const ctx: CommandContext = {
        state: { clips: tip.clips, lifted: tip.liftedClips, headGapSec: tip.headGapSec },
        magnet: now.magneticTimeline,
        selection: [],
        aspect: frameAspect(now.document().output),
        // Every command hears which clips play one file, so a camera's sound clips go with its picture.
        fileOf: filesOf(now.sources),
      };
      const spoken = now.transcript.speechDocument;
      if (spoken) ctx.spokenWords = spokenWordsOf(spoken.words, spoken.owners);
      const refusal = editRefusal(edit, ctx);
      if (refusal !== null) return { ok: false, message: refusal };
      const outcome: ActionOutcome =
        edit.action === 'sync_audio'
          ? await syncAudioOutcome(edit.referenceClipId as string, edit.clipId as string, {
              state: () => {
                const { tip: current } = latest.current.inputs.edit;
                return { clips: current.clips, lifted: current.liftedClips, headGapSec: current.headGapSec };
              },
              sources: now.sources,
              missingSourceIds: now.missingSourceIds,
            }, aborts.signal)
          : timelineOutcome(edit, ctx, now.sources);
      if (outcome === null) return { ok: true, message: NOTHING_CHANGED, data: { changed: false } };
      if ('unchanged' in outcome) return { ok: true, message: NOTHING_CHANGED, data: { changed: false, ...outcome.unchanged } };
      if ('refused' in outcome) return { ok: false, message: noticeText(text, outcome.refused) };
      const message = noticeText(text, outcome.notice);
      const changed = await landStep(outcome, false);
      const after = latest.current.inputs.edit.tip;
      const report = timelineReport(after, now.sources, latest.current.inputs.edit.historyStatus);
      return {
        ok: true,
        message: changed ? message : NOTHING_CHANGED,
        data: {
          changed,
          clipCount: after.clips.length + after.liftedClips.length,
          durationSec: report.durationSec,
          ...('data' in outcome ? (outcome.data as Record<string, unknown>) : {}),
          ...(NEW_CLIP_ACTIONS.has(edit.action) ? { newClipIds: [...after.clips, ...after.liftedClips].map((c) => c.id).filter((id) => !known.has(id)) } : {}),
          ...(changed ? { note: 'Undo with the undo tool (one step).' } : {}),
        },
      };
    };

    /** Selects exactly these clips (the first as anchor) and waits, up to a second, to see it so. */
    const selectClips = async (ids: readonly string[]): Promise<BridgeReply> => {
      const { tip } = latest.current.inputs.edit;
      const known = new Set([...tip.clips, ...tip.liftedClips].map((c) => c.id));
      if (!ids.every((id) => known.has(id))) return { ok: false, message: 'Every clipId must name a clip from get_timeline.' };
      latest.current.inputs.setClipSelection(ids.map((clipId) => ({ clipId, lane: null })));
      const shown = () => {
        const now = latest.current.inputs.clipSelection.map((e) => e.clipId);
        return now.length === ids.length && now.every((id, i) => id === ids[i]);
      };
      for (let waited = 0; waited < SELECT_LIMIT_MS && !shown(); waited += SELECT_POLL_MS) await sleep(SELECT_POLL_MS);
      return shown() ? { ok: true, data: { clipIds: [...ids] } } : { ok: false, message: 'The requested clip selection could not be applied.' };
    };

    /** Runs an editor change and waits for it to land in the history; whether it did. */
    const commitChange = (change: () => void): Promise<boolean> => {
      const before = entryNow();
      change();
      return committed(before);
    };

    const captionInputs = () => {
      const now = latest.current.inputs;
      const { tip } = now.edit;
      return {
        busy: now.busy,
        sources: now.sources,
        clips: tip.clips,
        lifted: tip.liftedClips,
        headGapSec: tip.headGapSec,
        anchored: now.edit.anchoredMode,
        speechDocument: now.transcript.speechDocument,
        storylineWords: now.transcript.storylineWords,
        captions: now.transcript.captions,
        changeCaptions: now.changeCaptions,
        projectName: now.projectName,
      };
    };

    const captionBlockInputs = () => {
      const now = captionInputs();
      return {
        anchored: now.anchored,
        view: transcriptViewOf(latest.current.inputs),
        parts: { clips: now.clips, liftedClips: now.lifted, headGapSec: now.headGapSec, sources: now.sources, ...now.storylineWords },
        canvas: latest.current.inputs.document().output,
        captions: now.captions,
        changeCaptions: now.changeCaptions,
      };
    };

    const trackLabel = (stream: Parameters<typeof trackName>[0], position: number) =>
      trackName(stream, position, latest.current.i18n.language, (n) => latest.current.t('clipCaptions.trackNumber', { number: n }));

    const clipCaptionInputs = () => {
      const now = captionInputs();
      return {
        busy: now.busy,
        sources: now.sources,
        clips: [...now.clips, ...now.lifted],
        transcribed: now.anchored && (now.speechDocument?.words.length ?? 0) > 0,
        captions: now.captions,
        changeCaptions: now.changeCaptions,
        streamsOf: (source: (typeof now.sources)[number]) => subtitleStreamsOf(source, ffmpegRunner),
        readTrack: async (source: (typeof now.sources)[number], stream: Parameters<typeof trackName>[0], position: number) =>
          readTrackEntry(await ffmpegRunner(), source.sourcePath, stream, trackLabel(stream, position)),
        trackLabel,
      };
    };

    const transcript = transcriptCommands({
      inputs: () => latest.current.inputs,
      t: (key, values) => latest.current.t(key, values),
      entryNow,
      committed,
    });

    const silence = silenceCommands({ inputs: () => latest.current.inputs, entryNow, committed, sleep, until });
    const media = mediaCommands({ inputs: () => latest.current.inputs, entryNow, committed, sleep, until });
    const loudness = loudnessCommand({ inputs: () => latest.current.inputs, runTimelineEdit: (edit) => runTimelineEdit(edit) });

    /** The export as the assistant's settings make it, or why it cannot be made. */
    const exportOutput = (args: Record<string, unknown>) => {
      const { projectName } = latest.current.inputs;
      const document = latest.current.inputs.document();
      const blockedReason = document.clips.length === 0 && (document.liftedClips ?? []).length === 0 ? latest.current.t('exportGating.noClips') : null;
      const ask = (args.settings ?? {}) as AgentExportAsk;
      return { document, blockedReason, ask, output: agentExportOutput(document, ask, projectName) };
    };
    /** The encoders of a codec that pass here, or null when they could not be checked in time. */
    const passingEncoders = (codec: VideoCodec) => Promise.race([exportEncoders(codec).catch(() => null), sleep(ENCODER_CHECK_MS).then(() => null)]);

    const startExport = async (args: Record<string, unknown>): Promise<BridgeReply> => {
      const { projectName, busy } = latest.current.inputs;
      if (exportSession.get().busy || busy) return { ok: false, message: AGENT_EXPORT_BUSY };
      const { document, blockedReason, ask, output } = exportOutput(args);
      if (blockedReason !== null) return { ok: false, message: blockedReason };
      if (typeof output === 'string') return { ok: false, message: output };
      const encoder = await agentEncoderChoice(document, output, ask.videoEncoder, passingEncoders);
      if (typeof encoder === 'string') return { ok: false, message: encoder };
      return startAgentExport({
        document: { ...document, output },
        overwrite: args.overwrite === true,
        paused: AgentActivity.get().paused,
        editorBusy: busy,
        projectName,
        ...(encoder ? { encoder } : {}),
        applyOutput: (next) => latest.current.inputs.edit.keepOutput(next),
      });
    };

    const exportSettings = async (args: Record<string, unknown>): Promise<BridgeReply> => {
      const { document, blockedReason, ask, output } = exportOutput(args);
      if (typeof output === 'string') return { ok: false, message: output };
      const encoder = await agentEncoderChoice(document, output, ask.videoEncoder, passingEncoders);
      if (typeof encoder === 'string') return { ok: false, message: encoder };
      const data = await agentExportSummary(document, output, {
        blockedReason,
        exists: (path) => fs.exists(path),
        encoders: passingEncoders,
        ...(encoder ? { encoderChoice: encoder.encoder } : {}),
        t: latest.current.i18n.getFixedT('en', 'export'),
      });
      return { ok: true, data };
    };

    const run = async (request: EditorRequest): Promise<BridgeReply> => {
      const { edit, sources } = latest.current.inputs;
      const args = request.args ?? {};
      switch (request.command) {
        case 'get_timeline':
          return {
            ok: true,
            data: timelineReport(edit.tip, sources, edit.historyStatus, {
              transcribed: transcribedClipIds(latest.current.inputs),
              ...(edit.anchoredMode ? { captions: latest.current.inputs.transcript.captions } : {}),
            }),
          };
        case 'get_media':
          return { ok: true, data: mediaReport(edit.tip, sources) };
        case 'export':
          return startExport(args);
        case 'export_settings':
          return exportSettings(args);
        case 'export_status':
          return agentExportStatus();
        case 'cancel_export':
          return agentCancelExport();
        case 'normalize_clip_audio':
          return loudness.normalize(args);
        case 'set_canvas': {
          const before = entryNow();
          return setCanvasCommand(latest.current.inputs, args, () => committed(before));
        }
        case 'proofread_guide':
          return { ok: true, data: { guide: PROOFREAD_GUIDE } };
        case 'cleanup_guide':
          return { ok: true, data: { guide: CLEANUP_PROMPT } };
        case 'list_custom_fonts':
          return listFontsCommand();
        case 'import_custom_font':
          return importFontCommand(args);
        case 'workspace_control': {
          const { operation, ...rest } = args;
          const busy = workspaceBusyRefusal(String(operation), latest.current.inputs.busy);
          if (busy !== null) return { ok: false, message: busy };
          if (TRANSPORT_OPERATIONS.has(String(operation))) return runTransport(String(operation), rest, latest.current.inputs.playhead);
          if (PREVIEW_VIEWPORT_OPERATIONS.has(String(operation))) return runPreviewViewport(String(operation), rest, previewViewport());
          if (PROCESSING_OPERATIONS.has(String(operation)))
            return processingOperation(String(operation), rest, {
              inDesktopApp: true,
              clips: () => [...latest.current.inputs.edit.tip.clips, ...latest.current.inputs.edit.tip.liftedClips],
              sources: () => latest.current.inputs.sources,
              busy: () => latest.current.inputs.busy,
              background: latest.current.inputs.processing.backgroundJobs,
              enhance: latest.current.inputs.processing.enhanceJobs,
              setBackground: (ids, record) => latest.current.inputs.setClipBackground(ids, record),
              setEnhancement: (id, record) => latest.current.inputs.setClipEnhancement(id, record),
              historyEntry: entryNow,
              fileExists,
            });
          if (GROUP_VIEW_OPERATIONS.has(String(operation)))
            return groupViewOperation(String(operation), rest, {
              openGroupId: () => latest.current.inputs.openGroupId,
              open: (groupId) => latest.current.inputs.setOpenGroup(groupId),
              hasGroup: (groupId) => [...latest.current.inputs.edit.tip.clips, ...latest.current.inputs.edit.tip.liftedClips].some((c) => c.linkGroupId === groupId),
            }, sleep);
          if (ELEMENT_OPERATIONS.has(String(operation)))
            return elementOperation(String(operation), rest, () => {
              const now = latest.current.inputs;
              return { sources: now.sources, clips: [...now.edit.tip.clips, ...now.edit.tip.liftedClips], error: now.error, elements: now.elements };
            }, sleep);
          const frames = (size?: FrameSize) => {
            const { playhead } = latest.current.inputs;
            return pageFrames(true, () => (playhead.transport() ? playhead.get() : null), size);
          };
          switch (operation) {
            case 'preview.capture':
              return captureOperation(rest.format as FrameFormat, frames());
            case 'preview.saveFrame': {
              // A saved frame has the project's frame size, as the editor's own Export frame saves it.
              const { output } = latest.current.inputs.document();
              return saveFrameOperation(rest as { path: string; format: FrameFormat; overwrite: boolean }, frames({ width: output.width, height: output.height }));
            }
            case 'source.relink': {
              const refusal = await latest.current.inputs.relinkSource(rest.sourceId as string, rest.path as string);
              return refusal === null ? { ok: true, message: 'Source relinked.' } : { ok: false, message: refusal };
            }
            case 'clipboard.copy':
            case 'clipboard.cut':
            case 'clipboard.paste':
              return clipboardOperation(String(operation), rest, {
                projectId: () => latest.current.inputs.projectId,
                sources: () => latest.current.inputs.sources,
                context: () => {
                  const { edit: history, magneticTimeline, clipSelection, sources } = latest.current.inputs;
                  const { tip } = history;
                  return { state: { clips: tip.clips, lifted: tip.liftedClips, headGapSec: tip.headGapSec }, magnet: magneticTimeline, selection: clipSelection, fileOf: filesOf(sources) };
                },
                selectedIds: () => latest.current.inputs.clipSelection.map((entry) => entry.clipId),
                knownIds: () => new Set([...latest.current.inputs.edit.tip.clips, ...latest.current.inputs.edit.tip.liftedClips].map((c) => c.id)),
                select: selectClips,
                land: landStep,
              });
            case 'panels.get':
            case 'panels.set':
              return panelsOperation(rest, String(operation) === 'panels.set', sleep);
            case 'timeline.viewport.get':
            case 'timeline.viewport.reset':
            case 'timeline.viewport.set': {
              const accessor = timelineViewport();
              const notReady = { ok: false, message: 'The timeline viewport is not ready.' } as const;
              if (!accessor) return notReady;
              if (operation !== 'timeline.viewport.get') {
                const change = operation === 'timeline.viewport.reset' ? { fit: true, startSec: 0 } : (rest as { zoom?: number; startSec?: number });
                if (!accessor.set(change)) return notReady;
                await nextFrame();
              }
              const state = timelineViewport()?.get();
              return state ? { ok: true, data: { ...state } } : notReady;
            }
            case 'selection.get':
              return { ok: true, data: { clipIds: [...new Set(latest.current.inputs.clipSelection.map((e) => e.clipId))] } };
            case 'selection.set':
              return selectClips(rest.clipIds as string[]);
            case 'magnet.get':
              return { ok: true, data: { enabled: latest.current.inputs.magneticTimeline } };
            case 'magnet.set': {
              const enabled = rest.enabled as boolean;
              if (latest.current.inputs.magneticTimeline !== enabled) latest.current.inputs.setMagneticTimeline(enabled);
              const settled = () => latest.current.inputs.magneticTimeline === enabled;
              for (let waited = 0; waited < SETTLE_LIMIT_MS && !settled(); waited += SELECT_POLL_MS) await sleep(SELECT_POLL_MS);
              return settled() ? { ok: true, data: { enabled } } : { ok: false, message: 'The magnetic timeline setting did not settle.' };
            }
          }
          // The gap operations are the timeline's own, landed as its actions are.
          return runTimelineEdit({ action: String(operation), ...rest }, WORKSPACE_BUSY);
        }
        default:
          if (SILENCE_COMMANDS.has(request.command)) return silence.run(request.command, args);
          if (MEDIA_COMMANDS.has(request.command)) return media.run(request.command, args);
          if (TEXT_PRESET_COMMANDS.has(request.command)) return textPresetCommand(request.command, args);
          if (CAPTION_COMMANDS.has(request.command)) return captionCommand(request.command, args, captionInputs, sleep);
          if (CAPTION_BLOCK_COMMANDS.has(request.command)) return captionBlockCommand(request.command, args, captionBlockInputs, commitChange);
          if (CLIP_CAPTION_COMMANDS.has(request.command)) return clipCaptionCommand(request.command, args, clipCaptionInputs(), commitChange);
          return TRANSCRIPT_COMMANDS.has(request.command) ? transcript.run(request.command, args) : runTimelineEdit(request.edit!);
      }
    };

    const cursor = editorCursor();

    const handle = async (request: EditorRequest): Promise<BridgeReply> => {
      // A cut the user made a moment ago is part of the project the request acts on.
      landHeldEdit();
      if (isGuarded(request) && request.basedOnRevision !== undefined && request.basedOnRevision !== revision())
        return { ok: false, message: STALE_REVISION };
      const { edit } = latest.current.inputs;
      const label = labelOf(request);
      edit.agentHandlingRef.current = (edit.agentHandlingRef.current ?? 0) + 1;
      edit.agentStepLabelRef.current = label;
      try {
        await cursor.begin(request, edit.tip);
        const before = entryNow();
        const documentBefore = latest.current.inputs.document;
        const clipsBefore = [...edit.tip.clips, ...edit.tip.liftedClips];
        recordUsage('agent_request', { item: request.command });
        const reply = await run(request);
        const moved = entryNow() !== before;
        if (reply.ok && moved) {
          const { tip } = latest.current.inputs.edit;
          const after = [...tip.clips, ...tip.liftedClips];
          const present = new Set(after.map((c) => c.id));
          const clipIds = changedClipIds(clipsBefore, after).filter((id) => present.has(id));
          const app = activeAgentClientName();
          history.record({ label, at: Date.now(), clipIds, ...(app ? { app: app.slice(0, 80) } : {}) });
          addRecentAiEdit(label, clipIds);
        }
        // The assistant takes the reply for a saved change, also of what is no undo step (the media
        // pool): the window may be closed or crash right after it, and the tool server reads the
        // project file itself (a visual plan's base). The workspace hands its document to the store
        // only in an effect after its commit, which a busy page runs late: the same document goes
        // to the store here, so the write holds the change however late that effect runs.
        if (reply.ok && !carriesRevision(request) && (moved || latest.current.inputs.document !== documentBefore)) {
          projectStore().updateLater(projectId, latest.current.inputs.document);
          const unsaved = await projectStore().flush().then(() => null, (error: unknown) => errorText(error));
          if (unsaved !== null) return unsavedReply(reply, unsaved);
        }
        return reply.ok && carriesRevision(request) ? { ...reply, revision: revision() } : reply;
      } finally {
        cursor.finish();
        edit.agentHandlingRef.current = (edit.agentHandlingRef.current ?? 1) - 1;
        if (edit.agentHandlingRef.current === 0) edit.agentStepLabelRef.current = null;
      }
    };

    const channel: BridgeChannel<EditorRequest> = {
      key: projectId,
      check: checkEditorRequest,
      handle,
      writePresence: () => writeEditorPresence(projectId),
      clearPresence: () => clearEditorPresence(projectId),
    };
    const loop = new AgentBridgeLoop(() => channel);
    loop.start();
    const plans = visualPlanChannel(projectId, { inputs: () => latest.current.inputs, entryNow, committed, until });
    const planLoop = new AgentBridgeLoop(() => plans, VISUAL_PLAN_FILES);
    planLoop.start();
    setRecentAiEditsReveal((clipIds) => {
      const { edit, playhead, setClipSelection } = latest.current.inputs;
      const { clips, liftedClips, headGapSec } = edit.tip;
      const starts = storylineStarts([...clips], headGapSec);
      const wanted = new Set(clipIds);
      const times = [
        ...clips.flatMap((clip, index) => (wanted.has(clip.id) ? [starts[index] ?? 0] : [])),
        ...liftedClips.filter((clip) => wanted.has(clip.id)).map(liftedStart),
      ];
      setClipSelection(clipIds.filter((id) => clips.some((c) => c.id === id) || liftedClips.some((c) => c.id === id)).map((clipId) => ({ clipId, lane: null })));
      if (times.length > 0) playhead.set(Math.min(...times));
    });
    return () => {
      aborts.abort();
      unshareHistory();
      loudness.cancel();
      loop.stop();
      planLoop.stop();
      setRecentAiEditsReveal(null);
    };
  }, [enabled, projectId, token]);
}
