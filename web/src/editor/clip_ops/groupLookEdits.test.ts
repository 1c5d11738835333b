import { describe, expect, it } from 'vitest';
import { clip } from './__fixtures__/timelineClips';
import { setGroupLookValues } from './groupLookEdits';

describe('setGroupLookValues', () => {
  const clips = [clip('a', 0, 2, { linkGroupId: 'g' }), clip('b', 0, 2, { linkGroupId: 'g' }), clip('c', 0, 2)];

  it('writes the look on every member and leaves other clips', () => {
    const next = setGroupLookValues(clips, 'g', { opacity: 40, transform: { scale: 150 } });
    expect(next[0].groupLook).toMatchObject({ opacity: 40, transform: { scale: 150 } });
    expect(next[1].groupLook).toEqual(next[0].groupLook);
    expect(next[2]).toBe(clips[2]);
  });

  it('removes the record once it is back at its defaults, and changes nothing for a same value', () => {
    const dimmed = setGroupLookValues(clips, 'g', { opacity: 40 });
    expect(setGroupLookValues(dimmed, 'g', { opacity: 40 })).toBe(dimmed);
    expect(setGroupLookValues(dimmed, 'g', { opacity: 100 })[0].groupLook).toBeUndefined();
  });
});
