import { describe, expect, it } from 'vitest';
import type { FootageReviewGlance } from '../shell/slots';
import { betweenReviewActions, statusText, type ReviewFocus } from './AgentStatusCard';
import type { AgentWork } from './useAgentWork';

const idle: AgentWork = {
  activity: { serverWorking: false, serverBusy: false, requests: 0, paused: false, pausePending: false },
  locked: false,
  draining: false,
  working: null,
  connectedNames: ['Claude'],
  turnActive: false,
};
const counts = { total: 3, oriented: 3, watched: 1, noted: 1, duplicates: 0, unusable: 0 };
const reviewing = (step: FootageReviewGlance['step'], working = false): ReviewFocus => ({
  focus: { folder: '/m/trip', file: 'b.mp4', clientName: 'Claude', working },
  review: { step, counts },
});
const busy: AgentWork = { ...idle, locked: true, working: { name: 'Claude', activity: 'Reading clips', active: true } };
const t = (key: string, options?: Record<string, unknown>) => (options ? `${key} ${JSON.stringify(options)}` : key);

describe('the status card during a footage review', () => {
  it.each([
    ['nobody works on a reviewed folder', idle, reviewing('plan'), true],
    ['the review is making the project', idle, reviewing('building'), false],
    ['the folder session still works', idle, reviewing('watching', true), false],
    ['an assistant works', busy, reviewing('watching'), false],
    ['the user took over', { ...idle, activity: { ...idle.activity, paused: true } }, reviewing('plan'), false],
    ['no review with clips', idle, null, false],
  ])('between actions when %s: %s', (_, work, review, expected) => {
    expect(betweenReviewActions(work, review)).toBe(expected);
  });

  it.each([
    ['the review step while the folder session works', busy, reviewing('watching', true), 'agentStatus.reviewStep.watching'],
    ['the activity when the folder session does not work', busy, reviewing('watching'), 'agentStatus.activity {"activity":"Reading clips"}'],
    ['between actions before the review step', { ...busy, working: { ...busy.working!, active: false } }, reviewing('watching', true), 'agentStatus.betweenActions'],
    ['paused before the review step', { ...busy, activity: { ...busy.activity, paused: true } }, reviewing('plan', true), 'agentStatus.paused'],
  ])('the text shows %s', (_, work, review, expected) => {
    expect(statusText(work, t, review)).toBe(expected);
  });
});
