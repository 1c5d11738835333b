// The main window's title bar: brand, menus, a draggable spacer, the project name, Export, the
// update notices, the AI button and the window controls. The whole bar moves the window.

import { lazy, Suspense, useEffect, useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { isDesktop } from '../core';
import * as appWindow from '../core/window';
import { BrandIcon } from '../ui/BrandIcon';
import { blurAfterClick } from '../ui/interaction';
import { useAgentBusy } from '../ui/agentActivity';
import { openAiGuide, openConnectAi } from './appDialogs';
import { minimizeMainWindow } from './minimizeToTray';
import { ProjectNameButton } from './ProjectNameButton';
import type { ShellCommands } from './shellCommands';
import { appSlots, type ExportActionView } from './slots';

const MenuBar = lazy(() => import('./AppMenuBar'));
const UpdateNotices = appSlots.updateNotices ? lazy(appSlots.updateNotices) : null;

const INTERACTIVE = 'button, input, select, textarea, a, [role="menuitem"], [role="menubar"] *';

function startDrag(event: MouseEvent): void {
  if (event.button !== 0 || !(event.target instanceof Element) || event.target.closest(INTERACTIVE)) return;
  appWindow.startDragging().catch((error: unknown) => console.warn('[window] could not move the window', error));
}

export interface AppTitleBarProps {
  editorOpen: boolean;
  projectName: string | null;
  onRename: (name: string) => void;
  exportAction: ExportActionView | null;
  assistants: readonly string[];
  shell: ShellCommands;
}

export function AppTitleBar({ editorOpen, projectName, onRename, exportAction, assistants, shell }: AppTitleBarProps) {
  const { t } = useTranslation('shell');
  const desktop = isDesktop();
  const agentBusy = useAgentBusy();
  const showExport = editorOpen && exportAction?.visible === true;
  const connected = assistants.length > 0;
  // The button opens the AI guide once an app is connected, else the connect-AI dialog.
  const aiDialogMissing = appSlots.dialogs[connected ? 'mcp' : 'connectAi'] === undefined;
  if (!desktop && !showExport) return null;

  const exportDisabled = (exportAction?.disabled ?? true) || agentBusy;
  const exportTitle = exportAction?.title ?? t('export');
  return (
    <header className="lq-titlebar" onMouseDown={startDrag}>
      <div className="lq-titlebar-brand">
        <BrandIcon size={20} />
        <span>Lumenquill</span>
      </div>
      {desktop && (
        <Suspense fallback={null}>
          <MenuBar shell={shell} />
        </Suspense>
      )}
      <div className="lq-titlebar-spacer" />
      {editorOpen && projectName !== null && <ProjectNameButton name={projectName} onRename={onRename} />}
      {showExport && (
        <button
          type="button"
          className="lq-titlebar-export"
          title={exportTitle}
          disabled={exportDisabled}
          onClick={(event) => {
            blurAfterClick(event);
            exportAction.run();
          }}
        >
          {t('export')}
          {exportDisabled && <span className="lq-visually-hidden">{exportTitle}</span>}
        </button>
      )}
      {showExport && <span className="lq-titlebar-divider" aria-hidden="true" />}
      {desktop && UpdateNotices && (
        <Suspense fallback={null}>
          <UpdateNotices />
        </Suspense>
      )}
      <button
        type="button"
        className="lq-titlebar-ai"
        data-connected={connected}
        disabled={agentBusy || aiDialogMissing}
        title={
          aiDialogMissing
            ? t('ai.unavailable')
            : connected
              ? t('ai.connectedApps', { apps: assistants.join(', ') })
              : t('ai.connectHint')
        }
        onClick={(event) => {
          blurAfterClick(event);
          if (connected) openAiGuide();
          else openConnectAi('open');
        }}
      >
        {connected ? (
          <>
            <span aria-hidden="true">AI</span>
            <span className="lq-titlebar-ai-dot" aria-hidden="true" />
            <span className="lq-visually-hidden">{t('ai.connected')}</span>
          </>
        ) : (
          t('ai.connect')
        )}
      </button>
      {desktop && <WindowControls />}
    </header>
  );
}

function WindowControls() {
  const { t } = useTranslation('shell');
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    const read = () => {
      appWindow.isMaximized().then(setMaximized, () => undefined);
    };
    read();
    window.addEventListener('resize', read);
    return () => window.removeEventListener('resize', read);
  }, []);
  const fail = (what: string) => (error: unknown) => console.warn(`[window] could not ${what}`, error);
  return (
    <div className="lq-window-controls" role="group" aria-label={t('window.label')}>
      <button
        type="button"
        aria-label={t('window.minimize')}
        title={t('window.minimize')}
        onClick={() => minimizeMainWindow().catch(fail('minimise the window'))}
      >
        <svg viewBox="0 0 10 10" width={10} height={10} aria-hidden="true">
          <path d="M0 5h10" stroke="currentColor" />
        </svg>
      </button>
      <button
        type="button"
        aria-label={maximized ? t('window.restore') : t('window.maximize')}
        title={maximized ? t('window.restore') : t('window.maximize')}
        onClick={() => appWindow.internalToggleMaximize().catch(fail('maximise the window'))}
      >
        <svg viewBox="0 0 10 10" width={10} height={10} aria-hidden="true" fill="none" stroke="currentColor">
          {maximized ? <path d="M2 0h8v8M0 2h8v8H0z" /> : <rect x="0.5" y="0.5" width="9" height="9" />}
        </svg>
      </button>
      <button
        type="button"
        className="lq-window-close"
        aria-label={t('common:close')}
        title={t('common:close')}
        onClick={() => appWindow.close().catch(fail('close the window'))}
      >
        <svg viewBox="0 0 10 10" width={10} height={10} aria-hidden="true" stroke="currentColor">
          <path d="M0 0l10 10M10 0L0 10" />
        </svg>
      </button>
    </div>
  );
}
