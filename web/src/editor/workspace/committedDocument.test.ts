import { describe, expect, it } from 'vitest';
import { normalizeDocument, type ProjectDocument } from '../../project/model/document';
import { normalizeTracks } from '../../project/model/tracks';
import { clip, lifted, words } from '../clip_ops/__fixtures__/timelineClips';
import { applyAnchored, startHistory } from './history';
import { committedDocument, type CommitInput } from './committedDocument';

const rules = { arrange: normalizeTracks };

function documentOf(value: unknown): ProjectDocument {
  return normalizeDocument(value);
}

const sources = [{ id: 's1', sourcePath: '/v/talk.mp4', proxyPath: '/v/talk.mp4', info: { duration: 20, hasAudio: true, hasVideo: true } }];

function commit(document: ProjectDocument, history = startHistory(document, rules), anchoredMode = document.projectTranscript !== null) {
  const input: CommitInput = {
    opened: document,
    anchoredMode,
    anchoredTip: history.anchored.stack[history.anchored.pos]!,
    legacyTip: history.legacy.stack[history.legacy.pos]!,
    media: document.media,
    sources: document.sources,
    mediaLabel: document.mediaLabel,
    output: document.output,
  };
  return committedDocument(input);
}

describe('the document the page commits', () => {
  it('leaves out upper-track clips, head gap and captions while they hold nothing', () => {
    const document = documentOf({ sources, clips: [clip('c1', 0, 4)] });
    const out = commit(document);
    for (const key of ['liftedClips', 'headGapSec', 'captions']) expect(out).not.toHaveProperty(key);
    expect(out.clips.map((c) => c.id)).toEqual(['c1']);
    expect(out).toMatchObject({ projectTranscript: null, cutIds: [], trimmedGapIds: [], transcript: null, mask: null });
  });

  it('keeps them when they are set', () => {
    const document = documentOf({
      sources,
      clips: [clip('c1', 0, 4)],
      headGapSec: 2,
      liftedClips: [lifted('l1', 1, 2)],
      captions: { enabled: true },
    });
    const out = commit(document);
    expect(out.headGapSec).toBe(2);
    expect(out.liftedClips?.map((c) => c.id)).toEqual(['l1']);
    expect(out.captions).toMatchObject({ enabled: true });
  });

  const transcript = {
    words: [
      { id: 'w1', text: 'One', sourceId: 's1', sourceStart: 1, sourceEnd: 1.4 },
      { id: 'w2', text: 'two', sourceId: 's1', sourceStart: 2, sourceEnd: 2.4 },
      { id: 'w3', text: 'three', sourceId: 's1', sourceStart: 6, sourceEnd: 6.4 },
    ],
  };

  it('writes the anchored cuts, the storyline transcript and its mask', () => {
    const document = documentOf({ sources, clips: [clip('c1', 0, 4), clip('c2', 5, 8)], projectTranscript: transcript });
    const history = applyAnchored(startHistory(document, rules), { cuts: ['w2'] }, rules);
    const out = commit(document, history);
    expect(out.cutIds).toEqual(['w2']);
    expect(out.projectTranscript?.words.map((w) => w.id)).toEqual(['w1', 'w2', 'w3']);
    expect(out.transcript?.words.map((w) => w.text)).toEqual(['One', 'two', 'three']);
    expect(out.mask).toBe('1,1,1');
  });

  it('commits the transcript of an entry again as it was, and anew for another entry or label', () => {
    const document = documentOf({ sources, clips: [clip('c1', 0, 4), clip('c2', 5, 8)], projectTranscript: transcript });
    const history = startHistory(document, rules);
    const first = commit(document, history);
    const again = commit({ ...document, output: { ...document.output, width: 640 } }, history);
    expect(again.transcript).toBe(first.transcript);
    const cut = commit(document, applyAnchored(history, { cuts: ['w3'] }, rules));
    expect(cut.transcript).not.toBe(first.transcript);
    expect(cut.cutIds).toEqual(['w3']);
    const relabelled = commit({ ...document, mediaLabel: 'interview.mp4' }, history);
    expect(relabelled.transcript?.sourceId).toBe('interview.mp4');
    expect(first.transcript?.sourceId).not.toBe('interview.mp4');
  });

  it('gives each legacy clip its own part of the mask', () => {
    const document = documentOf({
      sources,
      clips: [clip('c1', 0, 3, { transcript: words('s1', 0, 3), mask: '1,1,1' }), clip('c2', 5, 7, { transcript: words('s1', 5, 2) })],
    });
    const out = commit(document, startHistory(document, rules), false);
    expect(out.clips.map((c) => c.mask)).toEqual(['1,1,1', null]);
    expect(out.transcript?.words).toHaveLength(5);
    expect(out.mask).toBe('1,1,3');
  });
});
