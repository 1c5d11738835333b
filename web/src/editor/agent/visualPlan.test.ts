import { describe, expect, it } from 'vitest';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { checkVisualPlan, planMessage, plannedEdit, planSnapshot, turnTransform, type PlanInputs } from './visualPlan';

const source = (id: string, info: Partial<ProjectSource['info']> = {}): ProjectSource =>
  ({ id, sourcePath: `/footage/${id}.mp4`, proxyPath: `/footage/${id}.mp4`, info: { duration: 60, hasVideo: true, width: 1920, height: 1080, ...info } }) as ProjectSource;
const sources = [source('s1'), source('still', { isImage: true }), source('voice', { hasVideo: false })];
const clip = (id: string, from: number, to: number): ProjectClip => ({ id, sourceId: 's1', in: from, out: to, transcript: null, mask: null, trimmedGaps: [] });
const lifted = (id: string, start: number, sourceId = 'text'): LiftedClip => ({ id, sourceId, in: 0, out: 1, transcript: null, mask: null, trimmedGaps: [], connectStartSec: start, videoTrack: 1 });

const tip = { clips: [clip('c1', 1.0000004, 5), clip('c3', 10, 20)], liftedClips: [lifted('c2', 2)], headGapSec: 1.5 };
const inputs: PlanInputs = { projectId: 'p', tip, sources, output: { width: 1920, height: 1080 } };
const base = planSnapshot(tip, sources);
const plan = (selections: unknown, fields: Record<string, unknown> = {}) => ({ version: 1, requestId: 'r1', projectId: 'p', base, selections, ...fields });
const range = (from: number, to: number, extra: Record<string, unknown> = {}) => ({ sourceId: 's1', in: from, out: to, ...extra });

describe('checking a plan', () => {
  it.each([
    ['not an object', [], 'Invalid visual plan.'],
    ['another project', plan([range(0, 1)], { projectId: 'q' }), 'This visual plan is for a different project or format.'],
    ['another version', plan([range(0, 1)], { version: 2 }), 'This visual plan is for a different project or format.'],
    ['a base that moved', plan([range(0, 1)], { base: { ...base, headGapSec: 0 } }), 'The project changed since the visual scan. Scan it again before applying.'],
    ['no ranges', plan([]), 'A visual plan needs 1 to 300 selected ranges.'],
    ['301 ranges', plan(Array.from({ length: 301 }, () => range(0, 1))), 'A visual plan needs 1 to 300 selected ranges.'],
    ['a range that is no object', plan([range(0, 1), 'x']), 'Invalid selected range.'],
    ['out 0.002 s past the end', plan([range(50, 60.002)]), 'Invalid range for source s1.'],
    ['under a tenth of a second', plan([range(3, 3.09)]), 'Invalid range for source s1.'],
    ['a negative in', plan([range(-1, 3)]), 'Invalid range for source s1.'],
    ['an image', plan([{ sourceId: 'still', in: 0, out: 2 }]), 'Invalid range for source still.'],
    ['a source without picture', plan([{ sourceId: 'voice', in: 0, out: 2 }]), 'Invalid range for source voice.'],
    ['a missing source', plan([{ sourceId: 'gone', in: 0, out: 2 }]), 'Invalid range for source gone.'],
    ['a turn of 45', plan([range(0, 2, { turnClockwise: 45 })]), 'Invalid turn for source s1; use 90, -90 or 180.'],
  ])('refuses %s', (_name, raw, message) => {
    expect(checkVisualPlan(raw, inputs)).toEqual({ ok: false, message });
  });

  it('compares the base to 6 decimals, takes out 0.0005 s past the end, and skips the ids in use', () => {
    const rounded = { ...base, clips: (base.clips as Record<string, unknown>[]).map((c, i) => (i === 0 ? { ...c, in: 1.0000001 } : c)) };
    const checked = checkVisualPlan(plan([range(50, 60.0005), range(0, 1)], { base: rounded }), inputs);
    expect(checked).toMatchObject({ ok: true, plan: { requestId: 'r1', append: false, totalSec: expect.closeTo(11.0005, 6) } });
    if (checked.ok) expect(checked.plan.clips.map((c) => c.id)).toEqual(['c4', 'c5']);
  });

  it('takes four hours of ranges and refuses one second more', () => {
    const full = Array.from({ length: 300 }, () => range(0, 48));
    expect(checkVisualPlan(plan(full), inputs).ok).toBe(true);
    expect(checkVisualPlan(plan([...full.slice(1), range(0, 49)]), inputs)).toEqual({ ok: false, message: 'The proposed cut is longer than four hours.' });
  });
});

describe('turning a clip', () => {
  it.each([
    [90, source('a'), { width: 1920, height: 1080 }, 56.25],
    // A portrait recording turned on its side fills a landscape canvas.
    [-90, source('a', { width: 1080, height: 1920 }), { width: 1920, height: 1080 }, 177.78],
    [90, source('a', { width: 1080, height: 1920 }), { width: 1080, height: 1920 }, 56.25],
    [90, source('a'), {}, 56.25],
    [90, source('a', { width: 0 }), { width: 1920, height: 1080 }, 100],
    [180, source('a'), { width: 1080, height: 1920 }, 100],
  ])('%i on %j in %j gives scale %f', (turn, from, canvas, scale) => {
    expect(turnTransform(turn, from, canvas)).toEqual({ x: 0, y: 0, scale, rotation: turn });
  });
});

describe('the edit a plan leaves', () => {
  const checked = (raw: unknown) => {
    const result = checkVisualPlan(raw, inputs);
    if (!result.ok) throw new Error(result.message);
    return result.plan;
  };

  it('appends after the storyline and keeps its head gap and extra-track clips', () => {
    const appended = checked(plan([range(30, 32.25)], { mode: 'append' }));
    const edit = plannedEdit(tip, appended);
    expect(edit.clips.map((c) => c.id)).toEqual(['c1', 'c3', 'c4']);
    expect([edit.headGapSec, edit.lifted, edit.stranded]).toEqual([1.5, tip.liftedClips, []]);
    expect(planMessage(appended, edit, 1, 'Ctrl+Z')).toBe(
      'Added 1 shots (2.3s) after the clips already on the timeline. Review the timeline before export; Ctrl+Z takes them out again.',
    );
  });

  it('replaces the storyline, moves the extra-track clips with their moment and names those whose moment went', () => {
    const over = { ...tip, liftedClips: [lifted('t1', 6, 'text'), lifted('e1', 2.5, 'effect')] };
    // t1 sits over c3 at its source second 10.5, which the plan keeps; e1 over c1 at 2.0, which it cuts.
    const replacing = checked(plan([range(10, 11), range(30, 31, { turnClockwise: 180 })], { mode: 'anything', base: planSnapshot(over, sources) }));
    const edit = plannedEdit(over, replacing);
    expect(edit.headGapSec).toBe(0);
    expect(edit.clips[1]).toEqual({ id: 'c5', sourceId: 's1', in: 30, out: 31, transcript: null, mask: null, trimmedGaps: [], transform: { x: 0, y: 0, scale: 100, rotation: 180 } });
    expect(edit.lifted.find((c) => c.id === 't1')?.connectStartSec).toBeCloseTo(0.5, 6);
    expect(edit.stranded.map((c) => c.id)).toEqual(['e1']);
    expect(planMessage(replacing, edit, 2, 'Undo')).toBe(
      'Applied 2 shots (2.0s). Review the timeline before export; Undo restores the previous edit. 1 of 2 extra-track clips followed their moment. ' +
        'The plan cut the moment under these, so they stayed where they were; move or delete them with move_clip_to_time or delete_clips: e1 (effect, video track 1, at 2.50s).',
    );
  });
});
