import { afterEach, describe, expect, it } from 'vitest';
import * as app from './app';
import { CoreError } from './invoke';
import * as path from './path';
import { installFakeCore, type FakeCore } from './testing';
import * as webview from './webview';
import * as win from './window';

let fake: FakeCore;
afterEach(() => fake.uninstall());

// Each wrapper against the operation name and argument keys the core reads.
const cases: [string, () => Promise<unknown>, string, Record<string, unknown>, unknown][] = [
  ['setFullscreen', () => win.setFullscreen(true), 'window:set_fullscreen', { fullscreen: true }, undefined],
  ['setSize', () => win.setSize(640, 360), 'window:set_size', { width: 640, height: 360 }, undefined],
  [
    'setIgnoreCursorEvents',
    () => win.setIgnoreCursorEvents(false),
    'window:set_ignore_cursor_events',
    { ignore: false },
    undefined,
  ],
  [
    'setBackgroundColor',
    () => win.setBackgroundColor([1, 2, 3, 255]),
    'window:set_background_color',
    { color: [1, 2, 3, 255] },
    undefined,
  ],
  ['internalToggleMaximize', () => win.internalToggleMaximize(), 'window:internal_toggle_maximize', {}, undefined],
  ['innerSize', () => win.innerSize(), 'window:inner_size', {}, { width: 1280, height: 820 }],
  ['theme', () => win.theme(), 'window:theme', {}, 'dark'],
  ['allWindowLabels', () => win.allWindowLabels(), 'window:get_all_windows', {}, ['main', 'recorder']],
  [
    'setWebviewBackgroundColor',
    () => webview.setWebviewBackgroundColor('#0f1115'),
    'webview:set_webview_background_color',
    { color: '#0f1115' },
    undefined,
  ],
  ['webviewPosition', () => webview.webviewPosition(), 'webview:webview_position', {}, { x: 0, y: 0 }],
  ['basename', () => path.basename('/v/a.mp4'), 'path:basename', { path: '/v/a.mp4' }, 'a.mp4'],
  ['basename with suffix', () => path.basename('/v/a.mp4', '.mp4'), 'path:basename', { path: '/v/a.mp4', ext: '.mp4' }, 'a'],
  ['join', () => path.join('/v', 'day1', 'a.mp4'), 'path:join', { paths: ['/v', 'day1', 'a.mp4'] }, '/v/day1/a.mp4'],
  ['resolve', () => path.resolve('a', '../b'), 'path:resolve', { paths: ['a', '../b'] }, '/cwd/b'],
  [
    'resolveDirectory',
    () => path.resolveDirectory('AppData', 'agent-sessions'),
    'path:resolve_directory',
    { directory: 'AppData', path: 'agent-sessions' },
    '/d/agent-sessions',
  ],
  ['resolveDirectory alone', () => path.resolveDirectory('Temp'), 'path:resolve_directory', { directory: 'Temp' }, '/tmp'],
  ['getVersion', () => app.getVersion(), 'app:version', {}, '1.9.0'],
  ['getBundleType', () => app.getBundleType(), 'app:bundle_type', {}, null],
];

describe('shell facility wrappers', () => {
  it.each(cases)('%s', async (_name, run, command, args, answer) => {
    fake = installFakeCore().handle(command, () => answer ?? null);
    const result = await run();
    expect(fake.calls).toEqual([{ command, args, label: 'main' }]);
    expect(result).toEqual(answer);
  });

  it("passes the core's refusal on as a CoreError with its sentence", async () => {
    fake = installFakeCore({ label: 'draw-overlay' }).handle('window:start_dragging', () => {
      throw 'window.start_dragging not allowed for this window';
    });
    const error = await win.startDragging().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(CoreError);
    expect((error as CoreError).message).toBe('window.start_dragging not allowed for this window');
  });
});
