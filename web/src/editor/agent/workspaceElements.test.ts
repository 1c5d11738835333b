// The assistant's fills and graphics: each answer waits for what the page shows, so a fill or a
// graphic is only reported made once a new clip of it is there, and a failure the page shows meanwhile
// is the answer.

import { describe, expect, it, vi } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { elementOperation, type ElementInputs } from './workspaceElements';

const info = { duration: 5, hasVideo: true, isImage: true, width: 1920, height: 1080 };
const source = (id: string, extra: Partial<ProjectSource>) => ({ id, sourcePath: `/made/${id}.png`, proxyPath: `/made/${id}.png`, info, ...extra }) as ProjectSource;
const clipOf = (id: string, sourceId: string) => ({ id, sourceId, in: 0, out: 5 }) as ProjectClip;

/** A page whose element commands land `later` after the given number of polls. */
function page(start: Pick<ElementInputs, 'sources' | 'clips'>, polls = 3) {
  let state: ElementInputs = { ...start, error: null, elements: { handleAddFill: vi.fn(), handleSetFill: vi.fn(), handleAddGraphic: vi.fn(), handleSetGraphicLook: vi.fn() } };
  let later: ((current: ElementInputs) => ElementInputs) | null = null;
  let left = polls;
  const sleep = async () => {
    left -= 1;
    if (left === 0 && later) state = later(state);
  };
  return { now: () => state, sleep, land: (change: (current: ElementInputs) => ElementInputs) => (later = change), elements: () => state.elements };
}

describe('the fill and graphic operations', () => {
  it('answers a new fill clip once its source shows that colour, in any case', async () => {
    const p = page({ sources: [], clips: [clipOf('c1', 's1')] });
    p.land((current) => ({ ...current, sources: [source('s2', { solidColor: '#ff0000' })], clips: [...current.clips, clipOf('c2', 's2')] }));
    const answer = await elementOperation('fill.create', { fill: { kind: 'color', color: '#FF0000' }, at: 2 }, p.now, p.sleep);
    expect(answer).toEqual({ ok: true, message: 'Fill clip created.', data: { clipId: 'c2' } });
    expect(p.elements().handleAddFill).toHaveBeenCalledWith({ kind: 'color', color: '#ff0000' }, 2);
  });

  it('answers the error the page shows while it waits', async () => {
    const p = page({ sources: [], clips: [] });
    p.land((current) => ({ ...current, error: 'Could not make the graphic: disk full' }));
    expect(await elementOperation('graphics.insert', { presetId: 'arrow-sketch', at: 0 }, p.now, p.sleep)).toEqual({ ok: false, message: 'Could not make the graphic: disk full' });
  });

  it.each([
    ['fill.set', { clipId: 'c9', fill: { kind: 'color', color: '#fff' } }, { ok: false, message: 'Clip was not found.' }],
    ['fill.set', { clipId: 'c1', fill: { kind: 'color', color: 'red' } }, { ok: false, message: 'Fill color or gradient is invalid.' }],
    ['fill.set', { clipId: 'c3', fill: { kind: 'color', color: '#fff' } }, { ok: false, message: 'This clip is not a fill clip.' }],
    ['fill.set', { clipId: 'c1', fill: { kind: 'color', color: '#00F' } }, { ok: true, message: 'Clip already uses that fill.', data: { clipId: 'c1' } }],
    ['graphics.insert', { presetId: 'nope', at: 0 }, { ok: false, message: 'Unknown bundled graphic preset.' }],
    ['graphics.look', { clipId: 'c1', look: { color: '#fff' } }, { ok: false, message: 'This clip is not a graphic whose color and thickness can change.' }],
  ])('%s %j answers at once without a command', async (operation, args, expected) => {
    const p = page({ sources: [source('s1', { solidColor: '#0000ff' }), source('s3', {})], clips: [clipOf('c1', 's1'), clipOf('c3', 's3')] });
    expect(await elementOperation(operation, args, p.now, p.sleep)).toEqual(expected);
    const calls = Object.values(p.elements()).reduce((sum, command) => sum + (command as ReturnType<typeof vi.fn>).mock.calls.length, 0);
    expect(calls).toBe(0);
  });

  it('lists the fill sources and every bundled graphic with the look controls of the recolourable ones', async () => {
    const p = page({ sources: [source('s1', { solidColor: '#0000ff' }), source('s3', {})], clips: [] });
    const list = (await elementOperation('fill.list', {}, p.now, p.sleep)).data as Record<string, unknown>;
    expect(list.fills).toEqual([{ sourceId: 's1', solidColor: '#0000ff', gradient: null }]);
    const graphics = (await elementOperation('graphics.list', {}, p.now, p.sleep)).data as Record<string, unknown>;
    const arrow = (graphics.presets as { id: string }[]).find((preset) => preset.id === 'arrow-sketch');
    expect(arrow).toMatchObject({ name: 'Arrow', categoryId: 'callouts', look: { color: '#ff4245', thickness: 50 } });
    expect(graphics.graphics).toEqual([]);
  });
});
