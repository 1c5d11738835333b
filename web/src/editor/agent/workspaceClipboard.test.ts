import { describe, expect, it, vi } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { timelineClipboard } from '../workspace/clipboard';
import { filesOf, type CommandContext, type CommandOutcome } from '../clip_ops/timelineCommands';
import { clipboardOperation, type ClipboardHost } from './workspaceClipboard';

const clip = (id: string): ProjectClip => ({ id, sourceId: 's1', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [] });
const sources = [{ id: 's1', sourcePath: '/f/a.mp4', proxyPath: '/f/a.mp4', info: { duration: 10, hasVideo: true, hasAudio: true, frameRate: 25 } }] as ProjectSource[];
const ctx: CommandContext = { state: { clips: [clip('c1'), clip('c2'), clip('c3')], lifted: [], headGapSec: 0 }, magnet: true, selection: [{ clipId: 'c1', lane: null }], fileOf: filesOf(sources) };

function host(landed: { outcome: CommandOutcome; pasted: boolean }[] = []): ClipboardHost {
  return {
    projectId: () => 'p',
    sources: () => sources,
    context: () => ctx,
    selectedIds: () => ctx.selection.map((e) => e.clipId),
    knownIds: () => new Set(ctx.state.clips.map((c) => c.id)),
    select: vi.fn(async (ids: readonly string[]) => ({ ok: true, data: { clipIds: [...ids] } })),
    land: async (outcome, pasted) => {
      landed.push({ outcome, pasted });
      return outcome !== null && 'edit' in outcome;
    },
  };
}

const held = () => timelineClipboard.read()?.entries.map((e) => e.originalId);

describe('the assistant and the timeline clipboard', () => {
  it('pastes nothing from an empty clipboard', async () => {
    expect(await clipboardOperation('clipboard.paste', { at: 0 }, host())).toEqual({ ok: false, message: 'The timeline clipboard is empty.' });
  });

  it.each([
    ['an unknown clip', { clipIds: ['c9'] }, 'Select valid timeline clips to copy.'],
    ['a clip id of nothing', { clipId: 'c9' }, 'Select valid timeline clips to copy.'],
  ])('refuses to copy %s', async (_name, args, message) => {
    expect(await clipboardOperation('clipboard.copy', args, host())).toEqual({ ok: false, message });
  });

  it('copies the selection, or a named clip alone when it is not part of it', async () => {
    expect(await clipboardOperation('clipboard.copy', {}, host())).toEqual({ ok: true, data: { copied: 1 } });
    expect(held()).toEqual(['c1']);
    expect(await clipboardOperation('clipboard.copy', { clipId: 'c3' }, host())).toEqual({ ok: true, data: { copied: 1 } });
    expect(held()).toEqual(['c3']);
  });

  it('selects listed clips before copying them, cuts them as one step and pastes them as a paste lands', async () => {
    const landed: { outcome: CommandOutcome; pasted: boolean }[] = [];
    const withLanding = host(landed);
    expect(await clipboardOperation('clipboard.cut', { clipIds: ['c2', 'c3'] }, withLanding)).toEqual({ ok: true, data: { cut: 2, copied: 2 } });
    expect(withLanding.select).toHaveBeenCalledWith(['c2', 'c3']);
    expect(held()).toEqual(['c2', 'c3']);
    const cut = landed[0]!.outcome;
    expect(cut && 'edit' in cut && cut.edit.clips.map((c) => c.id)).toEqual(['c1']);
    const pasted = await clipboardOperation('clipboard.paste', { at: 0 }, withLanding);
    expect(pasted.ok).toBe(true);
    expect(landed[1]!.pasted).toBe(true);
    const paste = landed[1]!.outcome;
    expect(paste && 'edit' in paste && paste.edit.clips[0]!.id).toBe((pasted as { data: { firstClipId: string } }).data.firstClipId);
  });
});
