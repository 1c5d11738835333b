import { afterEach, expect, it } from 'vitest';
import { installFakeCore, type FakeCore } from '../core/testing';
import { ensureNamespaces, setLanguagePreference } from '../i18n/localization';
import { flowError } from './flow/recordFlow';
import { checkTakeAccess } from './recordingAccessCheck';

let core: FakeCore | undefined;
afterEach(async () => {
  core?.uninstall();
  await setLanguagePreference('en');
});

// The take's and the flow's failures are said in the page's language, like the rest of the recorder.
it.each([
  ['en', 'Could not check recording access. Open Recording permissions below and check again.', 'Could not open the recorder toolbar — please try again.'],
  ['de', 'Der Aufnahmezugriff konnte nicht geprüft werden. Öffne unten die Aufnahmeberechtigungen und prüfe erneut.', 'Die Aufnahmeleiste konnte nicht geöffnet werden – bitte versuche es erneut.'],
])('a failed access check and a toolbar that would not open, in %s', async (language, accessFailed, toolbarFailed) => {
  await setLanguagePreference(language);
  await ensureNamespaces(['recorder']);
  core = installFakeCore({ label: 'main' });
  core.handle('recording_access', () => {
    throw new Error('The access service went away.');
  });
  expect(await checkTakeAccess({ microphone: true, camera: false }, 'camera')).toEqual({ ok: false, error: accessFailed });
  expect(flowError('toolbarOpenFailed')).toBe(toolbarFailed);
});
