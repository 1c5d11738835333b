import { describe, expect, it, vi } from 'vitest';
import { requestInspectorKeyframe, requestInspectorSection, sectionTab, subscribeReveal, takeReveal } from './inspectorReveal';

describe('inspector reveal requests', () => {
  it('keeps the latest request for the next taker, once', () => {
    requestInspectorSection('speed');
    requestInspectorKeyframe('audio');
    expect(takeReveal()).toEqual({ kind: 'keyframe', lane: 'audio' });
    expect(takeReveal()).toBeNull();
  });

  it('tells a mounted inspector at once', () => {
    const heard = vi.fn(() => takeReveal());
    const stop = subscribeReveal(heard);
    requestInspectorSection('green_screen');
    stop();
    expect(heard).toHaveReturnedWith({ kind: 'section', section: 'green_screen' });
  });

  it.each([
    ['green_screen', 'effects'],
    ['ai_background_removal', 'effects'],
    ['captions', 'audio'],
    ['speed', 'video'],
  ] as const)('finds %s on the %s tab', (section, tab) => {
    expect(sectionTab(section)).toBe(tab);
  });
});
