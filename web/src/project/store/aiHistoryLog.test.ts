import { describe, expect, it, vi } from 'vitest';
import type { AiChange } from '../model/aiHistory';
import { AiHistoryLog, changedClipIds, type AiHistoryFiles } from './aiHistoryLog';
import type { ProjectClip } from '../model/clips';

const change = (label: string, at = 1): AiChange => ({ label, at, clipIds: ['c1'] });

function memoryFiles(stored?: string) {
  const saved: string[] = [];
  let release: (() => void) | undefined;
  const loading = new Promise<void>((resolve) => (release = resolve));
  const files: AiHistoryFiles = {
    load: async () => {
      await loading;
      return stored;
    },
    save: async (_id, text) => {
      saved.push(text);
    },
  };
  return { files, saved, finishLoading: () => release?.() };
}

describe('AI history of the open project', () => {
  it('merges changes that arrived while loading and writes the merged list back', async () => {
    const { files, saved, finishLoading } = memoryFiles(
      JSON.stringify({ version: 1, changes: [change('old')] }),
    );
    const log = new AiHistoryLog('p1', files);
    const loading = log.load();
    log.record(change('during'));
    expect(saved).toEqual([]);
    finishLoading();
    await loading;
    expect(log.changes.map((c) => c.label)).toEqual(['old', 'during']);
    expect(saved.map((t) => JSON.parse(t).changes.length)).toEqual([2]);
  });

  it('does not write after loading when nothing arrived, and saves each later change in order', async () => {
    const { files, saved, finishLoading } = memoryFiles(undefined);
    const log = new AiHistoryLog('p1', files);
    finishLoading();
    await log.load();
    expect(saved).toEqual([]);
    log.record(change('a'));
    log.record(change('b'));
    await log.settled();
    expect(saved.map((t) => JSON.parse(t).changes.map((c: AiChange) => c.label))).toEqual([
      ['a'],
      ['a', 'b'],
    ]);
  });

  it('keeps going after a failed read or save', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const saved: string[] = [];
    let failNext = true;
    const log = new AiHistoryLog('p1', {
      load: async () => {
        throw new Error('disk gone');
      },
      save: async (_id, text) => {
        if (failNext) {
          failNext = false;
          throw new Error('locked');
        }
        saved.push(text);
      },
    });
    await log.load();
    expect(warn).toHaveBeenCalledWith(
      "[ai-history] could not read the project's AI history",
      expect.any(Error),
    );
    log.record(change('a'));
    log.record(change('b'));
    await log.settled();
    expect(warn).toHaveBeenCalledWith(
      "[ai-history] could not save the project's AI history",
      expect.any(Error),
    );
    expect(saved).toHaveLength(1);
    expect(JSON.parse(saved[0]).changes).toHaveLength(2);
  });
});

describe('clips an assistant changed', () => {
  const clip = (id: string, volume?: number): ProjectClip =>
    ({
      id,
      sourceId: 's1',
      in: 0,
      out: 1,
      transcript: null,
      mask: null,
      trimmedGaps: [],
      ...(volume ? { volume } : {}),
    }) as ProjectClip;

  it('lists changed, added and removed clips, at most 200', () => {
    expect(
      changedClipIds([clip('a'), clip('b'), clip('gone')], [clip('a'), clip('b', 50), clip('new')]),
    ).toEqual(['b', 'new', 'gone']);
    const many = Array.from({ length: 300 }, (_, i) => clip(`c${i}`));
    expect(changedClipIds([], many)).toHaveLength(200);
  });
});
