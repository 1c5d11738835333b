import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeCore } from '../core/testing';
import { defaultRecorderPrefs } from '../recording/recorderPrefs';
import { actAsync, render, type Rendered } from '../testing/render';
import type { RecorderSettingsState } from './settingsState';
import { useRecorderSettingsHost, type AppliedSettingsAction } from './useRecorderSettingsHost';

let core: FakeCore;
let view: Rendered | undefined;
beforeEach(() => {
  core = installFakeCore({ label: 'recorder' });
});
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  core.uninstall();
  vi.useRealTimers();
});

const base = (open: boolean, levels = { mic: null as number | null, desktop: null as number | null }) =>
  ({ open, section: 'general', prefs: defaultRecorderPrefs(), levels }) as unknown as RecorderSettingsState;

function Host({ state, apply }: { state: RecorderSettingsState; apply(action: AppliedSettingsAction): void }) {
  useRecorderSettingsHost(state, apply);
  return null;
}

const sent = (event: string) =>
  core.callsTo('event:emit_to').filter((c) => c.args.event === event && c.args.target === 'recorder-settings').map((c) => c.args.payload as Record<string, unknown>);
const settle = () => actAsync(() => new Promise((resolve) => setTimeout(resolve, 0)));
const fromCard = (payload: unknown) => actAsync(() => core.emitEvent('recorder-settings-action', payload, 'recorder'));

describe("the recorder bar's side of the card", () => {
  it('answers ready at once, applies actions only while open, and sends a state only when it changed', async () => {
    const applied: AppliedSettingsAction[] = [];
    const apply = (a: AppliedSettingsAction) => applied.push(a);
    view = await render(<Host state={base(false)} apply={apply} />);
    await settle();
    expect(sent('recorder-settings-state')).toEqual([]);
    await fromCard({ action: 'ready' });
    await fromCard({ action: 'prefs', value: { fps: 60 } });
    expect(sent('recorder-settings-state').map((s) => s.open)).toEqual([false]);
    expect(applied).toEqual([]);

    await view.rerender(<Host state={base(true)} apply={apply} />);
    await view.rerender(<Host state={base(true, { mic: 0.5, desktop: null })} apply={apply} />);
    expect(sent('recorder-settings-state').map((s) => s.open)).toEqual([false, true]);
    await fromCard({ action: 'prefs', value: { fps: 60 } });
    expect(applied).toEqual([{ action: 'prefs', value: { fps: 60 } }]);

    await view.rerender(<Host state={base(false)} apply={apply} />);
    expect(sent('recorder-settings-state').map((s) => s.open)).toEqual([false, true, false]);
    expect(applied.slice(1)).toEqual([
      { action: 'crop', value: null },
      { action: 'size', value: null },
      { action: 'corners', value: null },
    ]);
  });

  it('sends the levels apart, at most every 100 ms, the newest ones last', async () => {
    vi.useFakeTimers();
    const apply = () => undefined;
    view = await render(<Host state={base(true, { mic: 0.1, desktop: null })} apply={apply} />);
    await actAsync(() => vi.advanceTimersByTimeAsync(0));
    for (const mic of [0.2, 0.3, 0.4]) await view.rerender(<Host state={base(true, { mic, desktop: null })} apply={apply} />);
    expect(sent('recorder-settings-levels')).toHaveLength(1);
    await actAsync(() => vi.advanceTimersByTimeAsync(100));
    expect(sent('recorder-settings-levels').map((l) => l.mic)).toEqual([0.1, 0.4]);
  });
});
