// @vitest-environment jsdom
import type { i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import app from '../locales/en/app.json';
import { englishTexts } from '../testing/i18n';
import { render, type Rendered } from '../testing/render';
import { session } from './testing/sessions';
import { ConnectedApps } from './ConnectedApps';
import type { McpStatus } from './useMcpStatus';

let texts: i18n;
let shown: Rendered | null = null;

beforeAll(async () => {
  texts = await englishTexts('app', app);
});

afterEach(async () => {
  await shown?.unmount();
  shown = null;
});


const status = (fields: Partial<McpStatus>): McpStatus => ({
  path: '/d/mcp/lumenquill-agent',
  pathError: '',
  check: 'ready',
  checkError: '',
  retest: () => undefined,
  sessions: [],
  sessionsError: '',
  liveCount: 0,
  ...fields,
});

async function show(value: McpStatus, onShowPrompts?: () => void) {
  shown = await render(
    <I18nextProvider i18n={texts}>
      <ConnectedApps status={value} onShowPrompts={onShowPrompts} />
    </I18nextProvider>,
  );
  return shown.container;
}

describe('ConnectedApps', () => {
  it('shows each client with its version and chat count, and the prompts link when live', async () => {
    const prompts = vi.fn();
    const sessions = [session({ clientName: 'Codex', clientVersion: '0.9', count: 3 }), session({ clientName: 'OpenCode' })];
    const view = await show(status({ sessions, liveCount: 4 }), prompts);
    const rows = [...view.querySelectorAll('.agentSessions__row')].map((r) => r.textContent);
    expect(rows).toEqual(['Codex 0.93 chats', 'OpenCode']);
    expect(view.querySelector('.agentSessions__pill')).toBeNull();
    view.querySelector<HTMLButtonElement>('.lq-link')!.click();
    expect(prompts).toHaveBeenCalledOnce();
  });

  it.each([
    [{ sessions: null }, 'Checking…', 'Looking for connected apps…'],
    [{ sessions: null, sessionsError: 'Permission denied' }, 'Error', 'Could not read connected apps: Permission denied'],
    [{ sessions: [] }, 'None yet', 'None right now.'],
  ])('tells the state %j', async (fields, pill, body) => {
    const view = await show(status(fields));
    expect(view.querySelector('.agentSessions__pill')?.textContent).toBe(pill);
    expect(view.textContent).toContain(body);
  });

  it('offers a new check when the self-check failed, and shows nothing outside the app', async () => {
    const retest = vi.fn();
    const view = await show(status({ check: 'failed', checkError: 'MCP ping failed', retest }));
    expect(view.textContent).toContain('Lumenquill’s AI connection is not working');
    expect(view.textContent).toContain('MCP ping failed');
    [...view.querySelectorAll('button')].find((b) => b.textContent === 'Check again')!.click();
    expect(retest).toHaveBeenCalledOnce();
    await shown!.unmount();
    shown = null;
    expect((await show(status({ check: 'unavailable' }))).innerHTML).toBe('');
  });
});
