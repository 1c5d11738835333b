import { describe, expect, it } from 'vitest';
import { readActivation } from './activation';

describe('readActivation', () => {
  it.each([
    ['nothing stored', null, null],
    ['damaged text', '{"cohort": "2026-01", "milest', null],
    ['the plain list of an older record', '["first_edit"]', { v: 1, cohort: '', milestones: ['first_edit'] }],
    ['a record', '{"v":1,"cohort":"2026-01","milestones":["first_edit"]}', { v: 1, cohort: '2026-01', milestones: ['first_edit'] }],
    ['a record without a cohort', '{"v":1,"milestones":["first_edit"]}', null],
    ['a milestone that is not a name', '{"v":1,"cohort":"2026-01","milestones":[3]}', null],
    ['a number', '7', null],
    ['JSON null', 'null', null],
  ])('%s', (_what, stored, expected) => {
    expect(readActivation(stored)).toEqual(expected);
  });
});
