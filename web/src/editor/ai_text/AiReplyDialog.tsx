// The dialog in which the transcript goes out to an AI chat and its answer comes back: copy the
// instructions with the transcript, paste, upload or drop the reply, then review what it proposes
// in the transcript itself and apply the ticked items as one undoable step. The feature (proofread
// or clean-up) gives the texts, the prompt, the reply's analysis and the apply.

import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState, type DragEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { readTextFile, stat } from '../../core/fs';
import { isDesktop } from '../../core/platform';
import { listenWindowFileDrops } from '../../media/windowDrops';
import { AGENT_STARTED_EVENT, AgentActivity, isAgentBusy } from '../../ui/agentActivity';
import { focusMenuItem } from '../../ui/menu';
import { Modal } from '../../ui/modal';
import { useWorkspace } from '../workspace/useWorkspace';
import { acceptedKeys, countGroups, toggleGroup, type ReplyItem } from './compareModel';
import { REPLY_FILE_ACCEPT, pathFileName, replyFileRefusal } from './replyFile';
import { useCopyStatus, type CopyStatus } from './useCopyStatus';
import './aiText.css';

export type Tone = 'ok' | 'warning' | 'error';

export interface ReplyAnalysis<Plan> {
  /** Null when the reply cannot be used. */
  plan: Plan | null;
  lines: { tone: Tone; text: string }[];
  items: ReplyItem[];
}

export interface Noun {
  one: string;
  other: string;
}

export interface AiReplyDialogProps<Plan> {
  title: string;
  subtitle: string;
  reviewTitle: string;
  reviewSubtitle: string;
  blockedReason: string | null;
  prompt: string;
  task: string;
  /** Defaults to the numbered transcript with its revision marker. */
  transcriptForAI?: string;
  onDownloadTranscriptForAI(text: string): void;
  copyStep: string;
  replyStep: string;
  placeholder: string;
  inputLabel: string;
  noun: Noun;
  applyVerb: string;
  renderReview(analysis: ReplyAnalysis<Plan>, accepted: ReadonlySet<string>, onToggle: (key: string) => void): ReactNode;
  analyse(reply: string): ReplyAnalysis<Plan>;
  onApply(plan: Plan, accepted: ReadonlySet<string>): number;
  onClose(): void;
}

/** The task, then the transcript and the instructions, each in its own tags. */
export function wrapPromptForAi(task: string, prompt: string, transcript: string): string {
  return [
    `${task} The transcript is inside the <transcript> tags; follow the <instructions> after it.`,
    '',
    '<transcript>',
    transcript,
    '</transcript>',
    '',
    '<instructions>',
    prompt,
    '</instructions>',
  ].join('\n');
}

const nounOf = (noun: Noun, count: number) => (count === 1 ? noun.one : noun.other);

type MenuCopy = 'prompt' | 'transcript';

function CopyMenu({ onCopy, onDownload, onClose, toggle }: { onCopy(kind: MenuCopy): void; onDownload(): void; onClose(): void; toggle: HTMLElement | null }) {
  const { t } = useTranslation('editor');
  const menu = useRef<HTMLDivElement>(null);
  useEffect(() => {
    focusMenuItem(menu.current, 'Home');
    const onPointer = (event: PointerEvent) => {
      const target = event.target as Node;
      if (menu.current?.contains(target) || toggle?.contains(target)) return;
      onClose();
    };
    window.addEventListener('pointerdown', onPointer, true);
    return () => window.removeEventListener('pointerdown', onPointer, true);
  }, [onClose, toggle]);
  const item = (label: string, run: () => void, title?: string) => (
    <button type="button" role="menuitem" title={title} onClick={run}>
      {label}
    </button>
  );
  return (
    <div
      ref={menu}
      className="menu aiReply__menu"
      role="menu"
      aria-label={t('aiReply.moreCopy')}
      onKeyDown={(event) => {
        if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
          event.preventDefault();
          focusMenuItem(event.currentTarget, event.key);
        }
        if (event.key === 'Escape') {
          event.preventDefault();
          event.stopPropagation();
          onClose();
        }
      }}
    >
      {item(t('aiReply.copyPrompt'), () => onCopy('prompt'))}
      {item(t('aiReply.copyTranscript'), () => onCopy('transcript'))}
      <div className="menuSeparator" role="separator" />
      {item(t('aiReply.download'), onDownload, t('aiReply.downloadTitle'))}
    </div>
  );
}

export function AiReplyDialog<Plan>(props: AiReplyDialogProps<Plan>) {
  const { t } = useTranslation('editor');
  const workspace = useWorkspace();
  const transcript = props.transcriptForAI ?? workspace.readTranscriptText();
  const [mode, setMode] = useState<'reply' | 'review'>('reply');
  const [reply, setReply] = useState('');
  const [fileName, setFileName] = useState<string | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [dragOver, setDragOver] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [menuCopy, setMenuCopy] = useState<MenuCopy>('prompt');
  const [unticked, setUnticked] = useState<{ reply: string; keys: Set<string> }>({ reply: '', keys: new Set() });
  const [mainStatus, copyMain] = useCopyStatus();
  const [menuStatus, copyFromMenu] = useCopyStatus();
  const text = useRef<HTMLTextAreaElement>(null);
  const toggle = useRef<HTMLButtonElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  const { analyse, onClose } = props;
  const deferred = useDeferredValue(reply);
  const analysis = useMemo(() => (deferred.trim() === '' ? null : analyse(deferred)), [deferred, analyse]);
  const current = deferred === reply && analysis !== null;
  const keys = unticked.reply === reply ? unticked.keys : new Set<string>();
  const items = analysis?.plan ? analysis.items : [];
  const accepted = acceptedKeys(items, keys);
  const applicable = items.filter((item) => item.error === null);
  const ticked = countGroups(applicable.filter((item) => accepted.has(item.key)));
  const reviewing = mode === 'review' && current && items.length > 0;

  // Escape closes before anything else may take it, unless the copy menu is open.
  const menuRef = useRef(menuOpen);
  menuRef.current = menuOpen;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || menuRef.current) return;
      event.preventDefault();
      event.stopPropagation();
      onClose();
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener(AGENT_STARTED_EVENT, onClose);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener(AGENT_STARTED_EVENT, onClose);
    };
  }, [onClose]);

  useEffect(() => {
    if (mode === 'reply') text.current?.focus({ preventScroll: true });
  }, [mode]);

  const takeText = useCallback((value: string, name: string | null) => {
    setReply(value);
    setFileName(name);
    setLoadError(null);
  }, []);

  const refusalText = useCallback(
    (name: string, size: number) => {
      const refusal = replyFileRefusal(name, size);
      return refusal ? t(`aiReply.${refusal.key}`, { file: refusal.file }) : null;
    },
    [t],
  );

  const loadFile = useCallback(
    (file: File) => {
      const refused = refusalText(file.name, file.size);
      if (refused) return setLoadError(refused);
      file.text().then(
        (value) => takeText(value, file.name),
        (error: unknown) => setLoadError(t('aiReply.readFailed', { file: file.name, error: error instanceof Error ? error.message : String(error) })),
      );
    },
    [refusalText, takeText, t],
  );

  // In the application, a reply file dropped anywhere on the window is taken too.
  useEffect(() => {
    if (!isDesktop() || mode !== 'reply') return;
    let stop: (() => unknown) | null = null;
    let cancelled = false;
    const onDrop = async (path: string) => {
      const name = pathFileName(path);
      try {
        const refused = refusalText(name, replyFileRefusal(name, 0) ? 0 : (await stat(path)).size);
        if (refused) return setLoadError(refused);
        takeText(await readTextFile(path), name);
      } catch (error) {
        setLoadError(t('aiReply.readFailed', { file: name, error: error instanceof Error ? error.message : String(error) }));
      }
    };
    listenWindowFileDrops(
      (drop) => {
        if (drop.type === 'enter') setDragOver(true);
        else if (drop.type === 'leave') setDragOver(false);
        else if (drop.type === 'drop') {
          setDragOver(false);
          if (drop.paths[0]) void onDrop(drop.paths[0]);
        }
      },
      { blocked: () => isAgentBusy(AgentActivity.get()) },
    ).then(
      (unlisten) => {
        if (cancelled) void unlisten();
        else stop = unlisten;
      },
      () => console.warn('[ai-reply] could not listen for file drops'),
    );
    return () => {
      cancelled = true;
      stop?.();
    };
  }, [mode, refusalText, takeText, t]);

  const onZoneDrop = (event: DragEvent) => {
    event.preventDefault();
    setDragOver(false);
    const file = event.dataTransfer.files[0];
    if (file) loadFile(file);
  };

  const hasTranscript = transcript !== '';
  const copyLabel = (status: CopyStatus, idle: string) =>
    status === 'copied' ? t('aiReply.copied') : status === 'failed' ? t('aiReply.copyFailed') : idle;
  const closeMenu = () => {
    setMenuOpen(false);
    toggle.current?.focus();
  };

  const apply = () => {
    if (!analysis?.plan || props.blockedReason) return;
    if (props.onApply(analysis.plan, accepted) > 0) onClose();
  };

  const total = countGroups(items);
  return (
    <Modal
      onClose={() => reply.trim() === '' && onClose()}
      canDismissEscape={false}
      ariaLabel={reviewing ? props.reviewTitle : props.title}
      className="aiReply"
    >
      <header className="lq-dialog-header aiReply__header">
        <h2>{reviewing ? props.reviewTitle : props.title}</h2>
        <p className="lq-hint">{reviewing ? props.reviewSubtitle : props.subtitle}</p>
      </header>
      {props.blockedReason && (
        <p className="aiReply__blocked" role="status">
          {props.blockedReason}
        </p>
      )}
      {reviewing && analysis ? (
        <div className="aiReply__review">{props.renderReview(analysis, accepted, (key) => setUnticked({ reply, keys: toggleGroup(items, keys, key) }))}</div>
      ) : (
        <div className="aiReply__steps">
          <section className="aiReply__step" data-step="copy">
            <p>{props.copyStep}</p>
            <div className="aiReply__copyRow">
              <button
                type="button"
                className="lq-primary-button"
                data-ai-copy="all"
                disabled={!hasTranscript}
                onClick={() => copyMain(wrapPromptForAi(props.task, props.prompt, transcript))}
              >
                {copyLabel(mainStatus, t('aiReply.copyForAi'))}
              </button>
              <span className="aiReply__menuAnchor">
                <button
                  ref={toggle}
                  type="button"
                  className="lq-icon-button"
                  aria-label={t('aiReply.moreCopy')}
                  title={t('aiReply.moreCopy')}
                  aria-expanded={menuOpen}
                  disabled={!hasTranscript}
                  onClick={() => setMenuOpen((open) => !open)}
                >
                  ▾
                </button>
                {menuOpen && (
                  <CopyMenu
                    toggle={toggle.current}
                    onClose={closeMenu}
                    onCopy={(kind) => {
                      setMenuCopy(kind);
                      copyFromMenu(kind === 'prompt' ? props.prompt : transcript);
                      closeMenu();
                    }}
                    onDownload={() => {
                      props.onDownloadTranscriptForAI(transcript);
                      closeMenu();
                    }}
                  />
                )}
              </span>
              {menuStatus !== 'idle' && (
                <span className="aiReply__copyStatus" role="status">
                  {menuStatus === 'failed' ? t('aiReply.copyFailed') : menuCopy === 'prompt' ? t('aiReply.promptCopied') : t('aiReply.transcriptCopied')}
                </span>
              )}
            </div>
          </section>
          <section className="aiReply__step" data-step="reply">
            <p>{props.replyStep}</p>
            <div
              className="aiReply__drop"
              data-drag-over={dragOver || undefined}
              onDragOver={(event) => {
                if (!event.dataTransfer.types.includes('Files')) return;
                event.preventDefault();
                setDragOver(true);
              }}
              onDragLeave={() => setDragOver(false)}
              onDrop={onZoneDrop}
            >
              <textarea
                ref={text}
                className="aiReply__text"
                aria-label={props.inputLabel}
                placeholder={props.placeholder}
                spellCheck={false}
                value={reply}
                onChange={(event) => takeText(event.target.value, null)}
              />
              {dragOver && <div className="aiReply__dropOverlay">{t('aiReply.dropHere')}</div>}
            </div>
            <div className="aiReply__fileBar">
              <button type="button" onClick={() => fileInput.current?.click()}>
                {t('aiReply.upload')}
              </button>
              <input
                ref={fileInput}
                type="file"
                hidden
                accept={REPLY_FILE_ACCEPT}
                onChange={(event) => {
                  const file = event.target.files?.[0];
                  event.target.value = '';
                  if (file) loadFile(file);
                }}
              />
              {fileName && <span className="aiReply__fileName">{fileName}</span>}
              {reply !== '' && (
                <button
                  type="button"
                  className="lq-link-button"
                  onClick={() => {
                    takeText('', null);
                    text.current?.focus();
                  }}
                >
                  {t('aiReply.clear')}
                </button>
              )}
            </div>
            <div className="aiReply__check" aria-live="polite">
              {loadError && (
                <p className="aiReply__line" data-tone="error">
                  {loadError}
                </p>
              )}
              {reply.trim() !== '' && !current ? (
                <p className="aiReply__line">{t('aiReply.checking')}</p>
              ) : (
                analysis?.lines.map((line, i) => (
                  <p key={i} className="aiReply__line" data-tone={line.tone}>
                    {line.text}
                  </p>
                ))
              )}
            </div>
          </section>
        </div>
      )}
      <div className="lq-dialog-actions">
        {reviewing && (
          <button type="button" onClick={() => setMode('reply')}>
            {t('aiReply.back')}
          </button>
        )}
        <button type="button" onClick={onClose}>
          {t('aiReply.cancel')}
        </button>
        {reviewing ? (
          <button type="button" className="lq-primary-button" data-ai-apply disabled={ticked === 0 || props.blockedReason !== null} onClick={apply}>
            {ticked > 0
              ? t('aiReply.apply', { action: props.applyVerb, count: ticked, noun: nounOf(props.noun, ticked) })
              : t('aiReply.applyNone', { action: props.applyVerb, noun: props.noun.other })}
          </button>
        ) : (
          <button type="button" className="lq-primary-button" data-ai-review disabled={!current || total === 0} onClick={() => setMode('review')}>
            {current && total > 0 ? t('aiReply.review', { count: total, noun: nounOf(props.noun, total) }) : t('aiReply.reviewNone', { noun: props.noun.other })}
          </button>
        )}
      </div>
    </Modal>
  );
}
