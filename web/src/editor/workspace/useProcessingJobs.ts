// The open editor's local-model jobs: background removal and speech enhancement by clip. The page
// owns them so that they run on whether or not the inspector shows the clip, and so that the
// assistant's workspace operations reach the same jobs the inspector shows. They stop with the page.

import { useEffect, useRef, useState, type MutableRefObject } from 'react';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { AudioEnhancement } from '../../project/model/clipLook';
import type { ProjectSource } from '../../project/model/sources';
import { AudioEnhanceJobs } from '../audio_enhance/enhanceJobs';
import { BackgroundJobs } from '../background_removal/backgroundJobs';

export interface ProcessingJobsInputs {
  isDesktop: boolean;
  tip: MutableRefObject<{ clips: readonly ProjectClip[]; liftedClips: readonly LiftedClip[] }>;
  sources: readonly ProjectSource[];
  busy: boolean;
  handleSetClipBackground(ids: readonly string[], record: unknown): void;
  handleSetClipAudio(ids: readonly string[], patch: { enhancement: AudioEnhancement }, atLane: number): void;
  notify(text: string): void;
  /** The undo history's current entry. */
  historyEntry(): unknown;
  /** Resolves once no assistant command is being carried out. */
  assistantIdle(): Promise<void>;
}

export interface ProcessingJobs {
  backgroundJobs: BackgroundJobs;
  enhanceJobs: AudioEnhanceJobs;
}

export function useProcessingJobs(inputs: ProcessingJobsInputs): ProcessingJobs {
  const live = useRef(inputs);
  live.current = inputs;
  const [jobs] = useState<ProcessingJobs>(() => {
    const clips = () => [...live.current.tip.current.clips, ...live.current.tip.current.liftedClips];
    return {
      backgroundJobs: new BackgroundJobs({
        inDesktopApp: inputs.isDesktop,
        clips,
        setBackground: (ids, record) => live.current.handleSetClipBackground(ids, record),
        assistantIdle: () => live.current.assistantIdle(),
        notify: (text) => live.current.notify(text),
      }),
      enhanceJobs: new AudioEnhanceJobs({
        inDesktopApp: inputs.isDesktop,
        clips,
        sources: () => live.current.sources,
        editsAvailable: () => !live.current.busy,
        setEnhancement: (clipId, record) => live.current.handleSetClipAudio([clipId], { enhancement: record }, 0),
        historyEntry: () => live.current.historyEntry(),
        assistantIdle: () => live.current.assistantIdle(),
      }),
    };
  });
  useEffect(
    () => () => {
      jobs.backgroundJobs.dispose();
      jobs.enhanceJobs.dispose();
    },
    [jobs],
  );
  return jobs;
}
