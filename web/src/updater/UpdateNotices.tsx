// The update notices of the main window's title bar, mounted once the project list has loaded: the
// "Update ready" button with its panel, the snackbar that announces a ready update (and keeps the
// work-pending flag fresh while it is ready), and the root's updater tasks: the save-before-update
// step, the first check and the 15-minute schedule.

import { useEffect, useId, useRef, useState, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { isDesktop } from '../core';
import { appSlots, EMPTY_PROJECT_STORE } from '../shell/slots';
import { useMenuDismiss, useMenuPosition } from '../ui/menu';
import { useSnackbar } from '../ui/snackbar';
import { useAppUpdateState } from './appUpdateState';
import { runUpdateCheck, runUpdateNowAction, scheduleUpdateChecks, type UpdateNotices as Notices } from './updateFlows';
import { refreshUpdateWorkPending, registerUpdateWorkPending, setSaveBeforeUpdate, useUpdateWorkPending } from './workPending';
import './updater.css';

export const READY_POLL_MS = 1_500;
export const READY_NOTICE_MS = 8_000;
const PANEL_WIDTH = 300;
const PANEL_HEIGHT = 150;

const useNoProjectStore = () => EMPTY_PROJECT_STORE;
const useProjectStore = appSlots.useProjectStore ?? useNoProjectStore;

function RotateCwIcon({ size }: { size: number }) {
  return (
    <svg viewBox="0 0 24 24" width={size} height={size} aria-hidden="true" focusable="false" fill="none"
      stroke="currentColor" strokeWidth={1.8} strokeLinecap="round" strokeLinejoin="round">
      <path d="M21 12a9 9 0 1 1-2.6-6.4L21 8" />
      <path d="M21 3v5h-5" />
    </svg>
  );
}

/**
 * The root's updater tasks: the save step, the root's work-pending predicate (the project list
 * still loading or a save running), then the first check and the schedule.
 */
function useUpdaterTasks(): void {
  const store = useProjectStore();
  const flush = useRef(store.flushBeforeClose);
  flush.current = store.flushBeforeClose;
  const busy = useRef(false);
  busy.current = store.loading || store.saving === true;
  useEffect(() => {
    setSaveBeforeUpdate(() => flush.current());
    const unregister = registerUpdateWorkPending(() => busy.current);
    return () => {
      setSaveBeforeUpdate(null);
      unregister();
    };
  }, []);
  useEffect(() => {
    if (!isDesktop()) return;
    void runUpdateCheck();
    return scheduleUpdateChecks();
  }, []);
}

/** While a version is ready: a refresh at once and every 1.5 s, and one snackbar for that version. */
function useReadyNotice(notices: Notices): void {
  const { t } = useTranslation('settings');
  const state = useAppUpdateState();
  const readyVersion = isDesktop() && state.kind === 'ready' ? state.version : null;
  const latest = useRef({ notices, t });
  latest.current = { notices, t };
  useEffect(() => {
    if (readyVersion === null) return;
    let refreshing = false;
    const refresh = () => {
      if (refreshing) return;
      refreshing = true;
      void refreshUpdateWorkPending().finally(() => {
        refreshing = false;
      });
    };
    refresh();
    const timer = setInterval(refresh, READY_POLL_MS);
    const { notices: shown, t: text } = latest.current;
    const id = shown.show(`${text('updates.readyNotice')}\n${text('updates.readyOnClose')}`, {
      tone: 'info',
      durationMs: READY_NOTICE_MS,
      action: { label: text('updates.restartNow'), emphasis: 'primary', onClick: () => void runUpdateNowAction(shown) },
    });
    return () => {
      clearInterval(timer);
      shown.dismiss(id);
    };
  }, [readyVersion]);
}

interface UpdateReadyPanelProps {
  id: string;
  version: string;
  trigger: RefObject<HTMLButtonElement | null>;
  notices: Notices;
  onClose: () => void;
}

export function UpdateReadyPanel({ id, version, trigger, notices, onClose }: UpdateReadyPanelProps) {
  const { t } = useTranslation('settings');
  const pending = useUpdateWorkPending();
  const panel = useRef<HTMLDivElement>(null);
  const headingId = `${id}-title`;
  const closeToButton = () => {
    onClose();
    trigger.current?.focus();
  };
  useMenuPosition({
    menu: panel,
    estimatedWidth: PANEL_WIDTH,
    estimatedHeight: PANEL_HEIGHT,
    anchor: () => {
      const rect = trigger.current?.getBoundingClientRect();
      if (!rect) return null;
      const width = panel.current?.getBoundingClientRect().width || PANEL_WIDTH;
      return { x: rect.right - width, y: rect.bottom + 4 };
    },
    onPositioned: () => panel.current?.querySelector<HTMLButtonElement>('button')?.focus(),
  });
  useMenuDismiss({
    menu: panel,
    onClose,
    ignore: (target) => target instanceof Node && trigger.current?.contains(target) === true,
    onEscape: () => trigger.current?.focus(),
    closeOnScroll: false,
  });
  return createPortal(
    <div ref={panel} id={id} role="dialog" aria-labelledby={headingId} className="lq-update-panel">
      <h2 id={headingId}>{t('updates.readyTitle', { version })}</h2>
      <p>{pending ? t('updates.workPending') : t('updates.readyPanel')}</p>
      <div className="lq-update-panel-actions">
        <button type="button" onClick={closeToButton}>
          {t('updates.later')}
        </button>
        <button
          type="button"
          className="lq-primary"
          disabled={pending}
          onClick={() => {
            onClose();
            void runUpdateNowAction(notices);
          }}
        >
          {t('updates.restartNow')}
        </button>
      </div>
    </div>,
    document.body,
  );
}

export function UpdateReadyButton({ notices }: { notices: Notices }) {
  const { t } = useTranslation('settings');
  const state = useAppUpdateState();
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const panelId = useId();
  if (!isDesktop() || state.kind !== 'ready') return null;
  return (
    <>
      <button
        ref={button}
        type="button"
        className="lq-ghost lq-update-ready"
        title={t('updates.ready', { version: state.version })}
        aria-haspopup="dialog"
        aria-expanded={open}
        aria-controls={open ? panelId : undefined}
        onClick={() => setOpen((value) => !value)}
      >
        <RotateCwIcon size={15} />
        {t('updates.readyNotice')}
      </button>
      {open && (
        <UpdateReadyPanel
          id={panelId}
          version={state.version}
          trigger={button}
          notices={notices}
          onClose={() => setOpen(false)}
        />
      )}
    </>
  );
}

/** The title bar's update entry (the `updateNotices` slot). */
export default function UpdateNotices() {
  const notices = useSnackbar();
  useUpdaterTasks();
  useReadyNotice(notices);
  return <UpdateReadyButton notices={notices} />;
}
