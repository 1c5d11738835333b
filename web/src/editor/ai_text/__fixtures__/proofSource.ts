// A proofread source made the way the workspace makes it: project words placed in real clips by
// the speech document, so spans, copies and cut flags are those the editor would hand over.

import type { ProjectClip } from '../../../project/model/clips';
import type { ProjectSource } from '../../../project/model/sources';
import type { ProjectWord } from '../../../project/model/transcript';
import { clip } from '../../clip_ops/__fixtures__/timelineClips';
import type { ProofreadSource } from '../../workspace/proofreadCommit';
import { buildSpeechDocument } from '../../transcript/speechDocument';
import { hashTranscriptRevision } from '../../transcript/transcriptForAi';

export const SOURCES: ProjectSource[] = [{ id: 's1', sourcePath: '/v/s1.mp4', proxyPath: '/v/s1.mp4', info: { duration: 120, hasAudio: true, hasVideo: true } }];

/** Words of source s1, word k spoken from `2k + 1` s for 0.5 s, owned by clip c1. */
export const spokenWords = (texts: readonly string[]): ProjectWord[] =>
  texts.map((text, k) => ({ id: `c1:${k}`, text, sourceId: 's1', sourceStart: 2 * k + 1, sourceEnd: 2 * k + 1.5, originClipId: 'c1' }));

export interface SourceSetup {
  clips?: ProjectClip[];
  cuts?: string[];
  trims?: string[];
}

export function proofSource(words: ProjectWord[], setup: SourceSetup = {}): ProofreadSource {
  const clips = setup.clips ?? [clip('c1', 0, 2 * words.length + 1)];
  const cuts = setup.cuts ?? [];
  const trims = setup.trims ?? [];
  const document = buildSpeechDocument(clips, [], 0, SOURCES, { words }, cuts);
  const revision = hashTranscriptRevision({
    words: document.transcript.words,
    anchoredWords: words,
    spans: document.clipSpans,
    cuts,
    trims,
  });
  return {
    revision,
    docWords: document.transcript.words,
    anchoredWords: document.words,
    mask: document.mask,
    spans: document.clipSpans,
    projectWords: words,
    cuts,
    trims,
  };
}
