import { describe, expect, it } from 'vitest';
import { checkAppRequest } from './appRequestCheck';

const request = (fields: Record<string, unknown>) => ({ version: 1, requestId: 'r1', ...fields });

describe('checkAppRequest', () => {
  it('refuses a broken envelope, with the request id only when it is valid', () => {
    expect(checkAppRequest([1])).toEqual({ ok: false, error: 'Invalid app request.' });
    expect(checkAppRequest({ version: 2, requestId: 'r1', command: 'app_status' })).toEqual({
      ok: false,
      error: 'Unsupported app request format.',
      requestId: 'r1',
    });
    expect(checkAppRequest({ version: 1, requestId: 'no spaces', command: 'app_status' })).toEqual({
      ok: false,
      error: 'Unsupported app request format.',
    });
  });

  it.each([
    [{ command: 'app_status', extra: 1 }, { command: 'app_status' }],
    [{ command: 'open_project', projectId: 'p-1', build: 'yes' }, { command: 'open_project', projectId: 'p-1' }],
    [{ command: 'open_project', projectId: 'p-1', build: true }, { command: 'open_project', projectId: 'p-1', build: true }],
    [{ command: 'rename_project', projectId: 'p', name: '  New  ' }, { command: 'rename_project', projectId: 'p', name: 'New' }],
    [{ command: 'create_project', name: '   ' }, { command: 'create_project' }],
    [{ command: 'rename_project', projectId: 'p', name: 'Ne\u0000w\n' }, { command: 'rename_project', projectId: 'p', name: 'New' }],
    [{ command: 'create_project', name: 'Tab\tbed\u007f' }, { command: 'create_project', name: 'Tabbed' }],
    [{ command: 'create_project_folder', name: '\u0000Clips\u001b' }, { command: 'create_project_folder', name: 'Clips' }],
    [{ command: 'rename_project_folder', folderId: 'f', name: 'Ol\u0000d' }, { command: 'rename_project_folder', folderId: 'f', name: 'Old' }],
    [
      { command: 'assign_projects_to_folder', projectIds: ['a', 'a', 'b'], folderId: null },
      { command: 'assign_projects_to_folder', projectIds: ['a', 'b'], folderId: null },
    ],
    [
      { command: 'transcribe_files', runId: 'x', files: [{ file: 'a.mp4', path: '/a.mp4', sizeBytes: 0, durationSec: 1, hasAudio: 1 }] },
      { command: 'transcribe_files', runId: 'x', files: [{ file: 'a.mp4', path: '/a.mp4', sizeBytes: 0, durationSec: 1, hasAudio: false }] },
    ],
    [{ command: 'app_window_control', action: 'set_fullscreen', enabled: false }, { command: 'app_window_control', action: 'set_fullscreen', enabled: false }],
    [{ command: 'app_window_control', action: 'open_settings', section: 'about' }, { command: 'app_window_control', action: 'open_settings', section: 'about' }],
    [
      { command: 'export_project_package', projectId: 'p', path: 'C:\\out\\p.lumenquill', kind: 'complete' },
      { command: 'export_project_package', projectId: 'p', path: 'C:\\out\\p.lumenquill', kind: 'complete' },
    ],
    [{ command: 'recorder_control', action: 'status', value: { a: 1 } }, { command: 'recorder_control', action: 'status', value: { a: 1 } }],
  ])('keeps what %j needs', (fields, kept) => {
    expect(checkAppRequest(request(fields))).toEqual({ ok: true, request: { version: 1, requestId: 'r1', ...kept } });
  });

  it.each([
    [{ command: 'open_project', projectId: '../etc' }, 'projectId is required (from list_projects).'],
    [{ command: 'rename_project', projectId: 'p', name: ' ' }, 'name must not be empty.'],
    [{ command: 'create_project_folder', name: '\u0000\n' }, 'name must not be empty.'],
    [{ command: 'set_transcription_method', method: 'cloud' }, 'method must be one of local, gemini, scribe, mai.'],
    [{ command: 'transcribe_files', runId: 'x', files: [] }, 'files must list 1 to 300 probed video files.'],
    [{ command: 'transcribe_files', runId: 'x', files: [{ file: 'a', path: '/a', sizeBytes: 1, durationSec: 0 }] }, 'files must list 1 to 300 probed video files.'],
    [{ command: 'rename_project_folder', name: 'x' }, 'folderId is required (from list_project_folders).'],
    [{ command: 'assign_projects_to_folder', projectIds: ['a'], folderId: 'a b' }, 'folderId must be a folder id or null to remove projects from folders.'],
    [{ command: 'set_app_setting', key: 'theme' }, 'value is required.'],
    [{ command: 'set_app_setting', key: 'apiKey', value: 'x' }, 'Unsupported app setting key.'],
    [{ command: 'app_update_control', action: 'downgrade' }, 'App update action must be status, check or install.'],
    [{ command: 'app_window_control', action: 'minimize', enabled: true }, 'enabled is required only for set_fullscreen.'],
    [{ command: 'app_window_control', action: 'set_fullscreen' }, 'enabled is required only for set_fullscreen.'],
    [{ command: 'app_window_control', action: 'status', section: 'about' }, 'section is supported only for open_settings and must be a Settings section.'],
    [{ command: 'app_window_control', action: 'open_help_link', target: 'ftp' }, 'target is required only for open_help_link and must be a supported help link.'],
    [{ command: 'voiceover_control', action: 'rewind' }, 'Unsupported voiceover action.'],
    [{ command: 'import_project_package', path: 'relative/p.lumenquill' }, 'path must be an absolute .lumenquill package path.'],
    [{ command: 'export_project_package', projectId: 'p', path: '/p', kind: 'all' }, 'kind must be complete or project-only.'],
    [{ command: 'format_disk' }, 'Unknown command format_disk. Update Lumenquill.'],
  ])('refuses %j', (fields, error) => {
    expect(checkAppRequest(request(fields))).toEqual({ ok: false, error, requestId: 'r1' });
  });
});
