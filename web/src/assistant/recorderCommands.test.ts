import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeCore } from '../core/testing';
import { cameraRecordControl, recorderControl, requestRecorderAgentAction } from './recorderCommands';

let core: FakeCore | undefined;
afterEach(() => {
  core?.uninstall();
  core = undefined;
  vi.useRealTimers();
});

type Sent = { target: string; event: string; payload: { id: string; action: string; value: unknown } };

/** The main window with the given windows open; what it sends to other windows is kept. */
function mainWindow(open: string[]) {
  core = installFakeCore({ label: 'main' });
  const sent: Sent[] = [];
  const opened: string[] = [];
  core.handle('window:get_all_windows', () => open);
  core.handle('open_recorder_window', () => {
    opened.push('recorder');
    return null;
  });
  core.handle('close_recorder_toolbar', () => {
    opened.push('closed');
    return null;
  });
  core.handle('event:emit_to', (args) => {
    sent.push(args as unknown as Sent);
    return null;
  });
  return { core, sent, opened };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

describe("the main window's recorder requests", () => {
  beforeEach(() => void vi.useFakeTimers());

  it('sends a request again every 400 ms until the answer with its id, then stops and stops listening', async () => {
    const { core, sent } = mainWindow(['main', 'recorder']);
    const answer = requestRecorderAgentAction('status', { a: 1 });
    await flush();
    expect(sent).toHaveLength(1);
    expect(sent[0]).toMatchObject({ target: 'recorder', event: 'agent-recorder-command', payload: { action: 'status', value: { a: 1 } } });
    const id = sent[0]!.payload.id;
    expect(id).toMatch(/^mcp-[0-9a-f-]{36}$/);
    await vi.advanceTimersByTimeAsync(1200);
    expect(sent).toHaveLength(4);
    expect(new Set(sent.map((s) => s.payload.id))).toEqual(new Set([id]));
    core.emitEvent('agent-recorder-result', { id: 'mcp-other', ok: false, message: 'not mine' }, 'main');
    core.emitEvent('agent-recorder-result', { id, ok: true, message: 'Read recorder status.', data: { phase: 'setup' } }, 'main');
    expect(await answer).toEqual({ ok: true, message: 'Read recorder status.', data: { phase: 'setup' } });
    await vi.advanceTimersByTimeAsync(2000);
    expect(sent).toHaveLength(4);
    expect(core.bus.listeners('agent-recorder-result')).toEqual([]);
  });

  it('fails after 30 s without an answer, and stops sending', async () => {
    const { core, sent } = mainWindow(['main']);
    const answer = requestRecorderAgentAction('stop', undefined);
    let settled = false;
    void answer.then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(29_999);
    expect(settled).toBe(false);
    expect(sent.length).toBeGreaterThan(70);
    await vi.advanceTimersByTimeAsync(1);
    expect(await answer).toEqual({ ok: false, message: 'Recorder window did not answer. Open the recorder and retry.' });
    const count = sent.length;
    await vi.advanceTimersByTimeAsync(2000);
    expect(sent.length).toBe(count);
    expect(core.bus.listeners('agent-recorder-result')).toEqual([]);
  });

  it('answers outside the desktop application without sending anything', async () => {
    expect(await requestRecorderAgentAction('status', undefined)).toEqual({
      ok: false,
      message: 'Recorder controls are available in the Lumenquill desktop app.',
    });
  });

  it.each([
    ['opens a closed bar first for status', 'status', [], ['recorder']],
    ['leaves an open bar where it is', 'status', ['recorder'], []],
    ['does not open a bar for stop', 'stop', [], []],
  ])('%s', async (_, action, open, opened) => {
    const main = mainWindow(['main', ...open]);
    const reply = recorderControl(action, undefined, 1000);
    await vi.advanceTimersByTimeAsync(1000);
    await reply;
    expect(main.opened).toEqual(opened);
  });

  it("closes the toolbar only after the reply of a close the bar accepted, and words a bare refusal", async () => {
    const main = mainWindow(['main', 'recorder']);
    const answerNext = (answer: Record<string, unknown>) =>
      vi.waitFor(() => {
        const last = main.sent.at(-1);
        if (!last) throw new Error('nothing sent');
        main.core.emitEvent('agent-recorder-result', { id: last.payload.id, ...answer }, 'main');
      });
    const closing = recorderControl('close_toolbar', undefined);
    await flush();
    await answerNext({ ok: true, message: 'Closing the recorder toolbar.' });
    const reply = await closing;
    expect(reply).toMatchObject({ ok: true, message: 'Closing the recorder toolbar.' });
    expect(main.opened).toEqual([]);
    reply.afterReply?.();
    await flush();
    expect(main.opened).toEqual(['closed']);

    main.sent.length = 0;
    const refused = recorderControl('toggle_drawing', undefined);
    await flush();
    await answerNext({ ok: false, message: '' });
    expect(await refused).toEqual({ ok: false, message: 'Recorder action failed.' });
  });

  it('sends camera actions to the dialog in the main window, and opens the dialog through the record flow', async () => {
    const main = mainWindow(['main']);
    const open = vi.fn();
    expect(await cameraRecordControl('open', undefined, open)).toEqual({
      ok: true,
      message: 'Opened Camera only recording. Check the visible permission and device status before starting.',
    });
    expect(open).toHaveBeenCalledOnce();
    const status = cameraRecordControl('status', undefined, open);
    await flush();
    expect(main.sent[0]).toMatchObject({ target: 'main', event: 'agent-camera-record-command', payload: { action: 'status' } });
    expect(main.sent[0]!.payload.id).toMatch(/^camera-record-/);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(await status).toEqual({ ok: false, message: 'Camera-only recorder dialog did not answer. Open it and retry.' });
  });
});
