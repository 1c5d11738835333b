import { describe, expect, it } from 'vitest';
import { beginCreate, createFailed, createSucceeded, markOnRender, NO_MARK } from './newProjectMark';

describe('the new-project mark', () => {
  it('marks the project that appears in the editor during a create', () => {
    let state = beginCreate(NO_MARK, ['a', 'b']);
    state = markOnRender(state, 'a');
    expect(state.marked).toBeNull();
    state = markOnRender(state, 'c');
    expect(state).toEqual({ before: null, marked: 'c' });
    state = createSucceeded(state, 'c');
    expect(markOnRender(state, 'c').marked).toBe('c');
  });

  it('ends the mark for good once the editor closes or another project opens', () => {
    let state = createSucceeded(beginCreate(NO_MARK, []), 'n');
    state = markOnRender(state, 'n');
    state = markOnRender(state, null);
    expect(state.marked).toBeNull();
    expect(markOnRender(state, 'n').marked).toBeNull();

    state = markOnRender(createSucceeded(NO_MARK, 'n'), 'other');
    expect(state.marked).toBeNull();
  });

  it('marks nothing when the create fails', () => {
    const state = createFailed(beginCreate(NO_MARK, ['a']));
    expect(state).toEqual({ before: null, marked: null });
    expect(markOnRender(state, 'z').marked).toBeNull();
  });
});
