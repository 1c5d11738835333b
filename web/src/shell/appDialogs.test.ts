import { beforeEach, describe, expect, it } from 'vitest';
import {
  appDialogs,
  CLOSED_DIALOGS,
  closeConnectAi,
  openAiGuide,
  openConnectAi,
  openPrompts,
  openSettingsDialog,
  openWhatsNew,
} from './appDialogs';

beforeEach(() => appDialogs.reset());

describe('the application dialogs', () => {
  it('open one of guide, prompts and connect-AI at a time', () => {
    openWhatsNew();
    openAiGuide();
    openPrompts();
    expect(appDialogs.get()).toEqual({ ...CLOSED_DIALOGS, whatsNew: true, prompts: true });
    openConnectAi('open');
    expect(appDialogs.get()).toEqual({ ...CLOSED_DIALOGS, whatsNew: true, connectAi: 'open' });
  });

  it('go back to the guide when the connect dialog it opened closes', () => {
    openAiGuide();
    openConnectAi('fromGuide');
    expect(appDialogs.get().mcp).toBe(false);
    closeConnectAi();
    expect(appDialogs.get()).toEqual({ ...CLOSED_DIALOGS, mcp: true });
  });

  it('close a connect dialog opened on its own without opening anything', () => {
    openConnectAi('open');
    closeConnectAi();
    expect(appDialogs.get()).toEqual(CLOSED_DIALOGS);
  });

  it('remember the settings section to show first', () => {
    openSettingsDialog('about');
    expect(appDialogs.get().settings).toBe('about');
  });
});
