// The main window's one voiceover take: what each command of the recorder window does to the
// editor's recording target and to the registry of voiceover files. A new "prepare" replaces the
// take before it; every answer is the take's placement on the timeline.

import { pathIdentity } from '../../project/model/paths';
import {
  clearVoiceoverPath,
  getAudioRecordingTarget,
  markVoiceoverPath,
  setVoiceoverLead,
  setVoiceoverPlacement,
  setVoiceoverStop,
} from './audioRecordingTarget';
import type { AudioTakeCommand } from './takeChannel';

export const NO_TIMELINE_FOR_PLAYBACK = 'Open a project timeline before recording with timeline playback.';

interface TakeState {
  placement: number;
  addToTimeline: boolean;
  playTimeline: boolean;
  hearTimeline: boolean;
  path: string;
  playbackStopped: boolean;
}

const fresh = (): TakeState => ({ placement: 0, addToTimeline: true, playTimeline: false, hearTimeline: true, path: '', playbackStopped: false });

let take: TakeState = fresh();

const pauseTarget = () => {
  try {
    return getAudioRecordingTarget()?.pause();
  } catch (error) {
    console.warn('[audio-recording] could not pause playback', error);
    return undefined;
  }
};

/** Carries out one command of the recorder window and answers the placement. */
export function handleAudioTakeCommand(command: AudioTakeCommand): number {
  const target = getAudioRecordingTarget();
  switch (command.action) {
    case 'prepare': {
      if (command.playTimeline && !target) throw new Error(NO_TIMELINE_FOR_PLAYBACK);
      pauseTarget();
      take = {
        ...fresh(),
        placement: target ? target.getTime() : 0,
        addToTimeline: command.addToTimeline !== false,
        playTimeline: command.playTimeline === true,
        hearTimeline: command.hearTimeline !== false,
      };
      return take.placement;
    }
    case 'register':
      if (typeof command.path === 'string' && command.path !== '') {
        take.path = command.path;
        markVoiceoverPath(command.path);
        if (take.addToTimeline) setVoiceoverPlacement(command.path, take.placement);
      }
      return take.placement;
    case 'started':
      if (target && take.addToTimeline) target.liveWaveformStart(take.placement, take.playTimeline);
      if (target && take.playTimeline) {
        try {
          target.playFrom(take.placement, take.hearTimeline);
        } catch (error) {
          console.warn('[audio-recording] could not play timeline', error);
        }
      }
      return take.placement;
    case 'ended': {
      let stoppedAt: number | undefined;
      const firstEnd = !take.playbackStopped;
      if (firstEnd) {
        stoppedAt = pauseTarget();
        take.playbackStopped = true;
      }
      if (command.kept) {
        if (take.playTimeline && take.path !== '' && typeof stoppedAt === 'number' && stoppedAt > take.placement) {
          setVoiceoverStop(take.path, stoppedAt);
        }
        const lead = take.playTimeline && take.path !== '' ? target?.timelineLead() : undefined;
        if (lead !== undefined) setVoiceoverLead(take.path, lead);
        if (firstEnd) target?.liveWaveformEnd(stoppedAt);
      } else {
        target?.liveWaveformClear();
        if (take.path !== '') clearVoiceoverPath(take.path);
        target?.seekTo(take.placement);
      }
      return take.placement;
    }
    default:
      return take.placement;
  }
}

/**
 * A finished file ends its take as kept when the recorder window has not said so: a window closed
 * by the window manager mid-take keeps the take but never sends "ended", and the timeline played
 * on after it.
 */
export function endTakeOnFinish(path: string): void {
  if (take.path === '' || take.playbackStopped || pathIdentity(take.path) !== pathIdentity(path)) return;
  handleAudioTakeCommand({ action: 'ended', kept: true });
}
