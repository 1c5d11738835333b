// What the editor hands its end of the bridge: the open project's edit and state, and the panels'
// commands the assistant's requests run through. Both the request loop and the visual plans' loop
// read it.

import type { AudioEnhancement, BackgroundRemoval } from '../../project/model/clipLook';
import type { ProjectDocument } from '../../project/model/document';
import type { ClipLaneRef } from '../clip_ops/timelineModel';
import type { CaptionPatch } from '../workspace/captions/captionsModel';
import type { ElementCommands } from '../workspace/elements/useElementCommands';
import type { PlayheadTimeStore } from '../workspace/playheadStore';
import type { ProcessingJobs } from '../workspace/useProcessingJobs';
import type { CanvasInputs } from './canvasCommand';
import type { MediaInputs } from './mediaCommands';
import type { SilenceInputs } from './silenceCommands';
import type { TranscriptInputs } from './transcriptCommands';

export interface EditorAgentInputs extends TranscriptInputs, Pick<SilenceInputs, 'silence' | 'wordPadding'>, CanvasInputs, Pick<MediaInputs, 'media'> {
  projectId: string;
  /** Inside the desktop shell, with the project's undo history loaded. */
  enabled: boolean;
  magneticTimeline: boolean;
  playhead: PlayheadTimeStore;
  clipSelection: readonly ClipLaneRef[];
  setClipSelection(selection: ClipLaneRef[]): void;
  /** Switches the magnetic timeline as its button does, without the notice. */
  setMagneticTimeline(on: boolean): void;
  /** The group open on the timeline for editing its members, and its setter (null closes it). */
  openGroupId: string | null;
  setOpenGroup(groupId: string | null): void;
  /** Relinks a source to the file at a path: null when done, else the reason it was refused. */
  relinkSource(sourceId: string, path: string): Promise<string | null>;
  /** The project as it is saved and exported now, made when asked. */
  document(): ProjectDocument;
  /** Changes the caption record as the Captions panel does, as one step. */
  changeCaptions(patch: CaptionPatch): void;
  /** The Elements panel's commands that add and change fills and graphics. */
  elements: Pick<ElementCommands, 'handleAddFill' | 'handleSetFill' | 'handleAddGraphic' | 'handleSetGraphicLook'>;
  /** The error the page shows, if any. */
  error: string | null;
  /** Sources whose files are not where the project says. */
  missingSourceIds: readonly string[];
  projectName: string;
  /** The editor's background-removal and speech-enhancement jobs. */
  processing: ProcessingJobs;
  /** Stores or drops clips' cut-out record as one step. */
  setClipBackground(clipIds: readonly string[], record: BackgroundRemoval | null): void;
  setClipEnhancement(clipId: string, record: AudioEnhancement): void;
}
