// The "Transcript" view of the left panel: the project's words as text to edit the video by, with
// the tool bar that opens the find bar and the view options, or the empty state that says what to
// do first.

import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { transcriptViewPrefs } from '../../prefs/preferences';
import type { PaneProps } from '../workspace/paneProps';
import type { TranscriptionGroup } from '../workspace/useTranscriptionController';
import { useCopiedClipCount } from '../workspace/clipboard';
import { useWorkspace } from '../workspace/useWorkspace';
import { captionStore } from '../workspace/captionState';
import { captionBlocksOf } from '../transcript/paragraphs';
import { focusMenuItem } from '../../ui/menu';
import { DocumentEditor } from './DocumentEditor';
import { LiveTranscript, type LiveScroll } from './LiveTranscript';
import { CleanupDialog } from '../ai_text/CleanupDialog';
import { ProofreadDialog } from '../ai_text/ProofreadDialog';
import { TranscriptFileItems } from './TranscriptFileMenu';
import { useTranscriptFiles } from '../workspace/useTranscriptFiles';
import { TranscriptionBar, TranscriptionCallToAction, TranscriptionMenuItems, TranscriptionRunning, transcriptionViews } from './TranscriptionBar';
import type { Range } from './selectionRules';
import { usePlaybackHighlight } from './usePlaybackHighlight';
import { WordGapBar } from './WordGapBar';

type EmptyState = 'noTranscript' | 'timelineEmpty' | 'noMedia';

/** The frame a caption-aware word seek steps by when the first file gives no frame rate. */
const DEFAULT_FRAME_SEC = 1 / 30;

function TranscriptEmpty({ state }: { state: EmptyState }) {
  const { t } = useTranslation('editor');
  return (
    <div className="transcriptEmpty" data-empty-state={state}>
      <h3>{t(`transcriptEmptyState.${state}Title`)}</h3>
      <p>{t(`transcriptEmptyState.${state}Text`)}</p>
    </div>
  );
}

interface OptionsMenuProps {
  onClose(): void;
  tx: TranscriptionGroup;
  hasWords: boolean;
  hasClips: boolean;
  busy: boolean;
  /** The panel's view preference: the menu closes on a choice, so the panel, which stays, keeps it. */
  showCutWords: boolean;
  onShowCutWords(show: boolean): void;
}

function OptionsMenu({ onClose, tx, hasWords, hasClips, busy, showCutWords, onShowCutWords }: OptionsMenuProps) {
  const { t } = useTranslation('editor');
  const run = (action: () => void) => () => {
    action();
    onClose();
  };
  return (
    <div
      className="menu transcriptMenu"
      role="menu"
      aria-label={t('stepEditor.options')}
      onKeyDown={(event) => {
        if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
          event.preventDefault();
          focusMenuItem(event.currentTarget, event.key, ':scope > [role^="menuitem"], :scope > div > [role="menuitem"]');
        }
        if (event.key !== 'Escape') return;
        event.stopPropagation();
        onClose();
      }}
    >
      <TranscriptionMenuItems tx={tx} hasWords={hasWords} hasClips={hasClips} busy={busy} run={run} />
      <button
        type="button"
        role="menuitemcheckbox"
        aria-checked={showCutWords}
        title={t('transcriptMenu.showCutWordsTitle')}
        autoFocus
        onClick={() => {
          onShowCutWords(!showCutWords);
          onClose();
        }}
      >
        {t('transcriptMenu.showCutWords')}
      </button>
      <TranscriptFileItems hasWords={hasWords} run={run} />
    </div>
  );
}

/**
 * A key that changes when the document's words are other words, not when the same words are drawn
 * again: a cut hands over a new document on each key, and writing out every word's id for it took
 * a pass and a long string over the whole transcript.
 */
function useDocumentKey(words: readonly { id: string }[] | undefined): string {
  const last = useRef<{ words: readonly { id: string }[]; version: number }>({ words: [], version: 0 });
  return useMemo(() => {
    const was = last.current;
    const now = words ?? [];
    const same = now.length === was.words.length && now.every((w, k) => w.id === was.words[k].id);
    last.current = { words: now, version: same ? was.version : was.version + 1 };
    return String(last.current.version);
  }, [words]);
}

export function TranscriptPanel({ active }: PaneProps) {
  const { t } = useTranslation('editor');
  const workspace = useWorkspace();
  const { freezePreviewDoc: document, docSelection, setDocSelection, clips, liftedClips, sources } = workspace;
  const [prefs, updatePrefs] = transcriptViewPrefs.usePrefs();
  const [searchOpen, setSearchOpen] = useState(false);
  const [searchFocus, setSearchFocus] = useState(0);
  const [menuOpen, setMenuOpen] = useState(false);
  const [aiTool, setAiTool] = useState<'proofread' | 'retakes' | null>(null);
  const files = useTranscriptFiles();
  const optionsButton = useRef<HTMLButtonElement>(null);
  const frameRate = sources[0]?.info.frameRate;
  const playback = usePlaybackHighlight(workspace.playhead, document, frameRate && frameRate > 0 ? 1 / frameRate : DEFAULT_FRAME_SEC);

  const words = document?.transcript.words ?? [];
  const hasWords = words.length > 0;
  const hasClips = clips.length + liftedClips.length > 0;
  const docKey = useDocumentKey(document?.words);

  // The workspace holds the selection as its first and last word; the editor as [start, end).
  const selection: Range | null = docSelection ? [docSelection[0], docSelection[1] + 1] : null;
  const onSelectionChange = useCallback(
    (range: Range | null) => setDocSelection(range ? [range[0], range[1] - 1] : null),
    [setDocSelection],
  );

  const { setWordsHidden, setError } = workspace;
  const hideWords = useCallback(
    (range: { start: number; end: number }, hidden: boolean) => {
      const refused = setWordsHidden(range, hidden);
      if (refused) setError(refused);
      return refused;
    },
    [setWordsHidden, setError],
  );

  // Once captions show, the paragraphs follow the preview's cues.
  const baseCaption = useSyncExternalStore(captionStore.subscribe, captionStore.getSnapshot).baseCaption;
  const captionBlocks = useMemo(() => (baseCaption ? captionBlocksOf(baseCaption.cueWords) : undefined), [baseCaption]);

  const canPaste = useCopiedClipCount() > 0 && !workspace.busy && !workspace.addingMedia;

  const openSearch = () => {
    setSearchOpen(true);
    setSearchFocus((n) => n + 1);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    const find = (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && event.key.toLowerCase() === 'f';
    if (!find || !active || !hasWords) return;
    event.preventDefault();
    event.stopPropagation();
    openSearch();
  };

  // When the words of the run replace its live preview, the document opens where the reader was.
  const liveScroll = useRef<LiveScroll | null>(null);
  const scrollArea = useRef<HTMLDivElement>(null);
  const onLiveScroll = useCallback((state: LiveScroll) => {
    liveScroll.current = state;
  }, []);
  const showsDocument = document !== null && hasWords;
  useEffect(() => {
    const was = liveScroll.current;
    const editor = scrollArea.current?.querySelector<HTMLElement>('.docEditor');
    if (!showsDocument || !was || !editor) return;
    editor.scrollTop = was.following ? 0 : was.top;
    liveScroll.current = null;
  }, [showsDocument]);

  // The word-gap bar only stays open over words the user can see.
  const { wordGapBarOpen, setWordGapBarOpen } = workspace;
  const gapBarOpen = wordGapBarOpen && active && hasWords;
  useEffect(() => {
    if (wordGapBarOpen && !(active && hasWords)) setWordGapBarOpen(false);
  }, [wordGapBarOpen, active, hasWords, setWordGapBarOpen]);

  const empty: EmptyState = hasClips ? 'noTranscript' : sources.length > 0 ? 'timelineEmpty' : 'noMedia';
  const tx: TranscriptionGroup = workspace;
  const txViews = transcriptionViews(tx, hasWords, hasClips);
  const liveWords = tx.projectTxLiveWords;

  return (
    <section className="editorPanel" aria-label={t('stepEditor.panelLabel')} onKeyDown={onKeyDown}>
      <header className="lq-panel-header panelHeader">
        <h2 className="panelHeader__title" title={t('layout.views.transcript')}>
          {t('layout.views.transcript')}
        </h2>
      </header>
      <div className="panelToolbar transcriptToolbar" role="toolbar" aria-label={t('stepEditor.toolbar')}>
        <button
          type="button"
          className="lq-ghost-button"
          data-tool="proofread"
          title={t('stepEditor.proofreadTitle')}
          disabled={!hasWords}
          onClick={() => {
            setMenuOpen(false);
            setAiTool('proofread');
          }}
        >
          ✎ {t('stepEditor.proofread')}
        </button>
        <button
          type="button"
          className="lq-ghost-button"
          data-tool="cleanup"
          title={t('stepEditor.cleanupTitle')}
          disabled={!hasWords}
          onClick={() => {
            setMenuOpen(false);
            setAiTool('retakes');
          }}
        >
          ✂ {t('stepEditor.cleanup')}
        </button>
        <button
          type="button"
          className="lq-ghost-button"
          data-tool="word-gaps"
          title={t(gapBarOpen ? 'stepEditor.wordGapsHideTitle' : 'stepEditor.wordGapsShowTitle')}
          aria-pressed={gapBarOpen}
          aria-controls={gapBarOpen ? 'silence-panel' : undefined}
          disabled={!hasWords}
          onClick={() => {
            setMenuOpen(false);
            setWordGapBarOpen(!gapBarOpen);
          }}
        >
          ⏱ {t('stepEditor.wordGaps')}
        </button>
        <button
          type="button"
          className="lq-ghost-button"
          title={t('stepEditor.searchTitle')}
          aria-pressed={searchOpen}
          disabled={!hasWords}
          onClick={() => (searchOpen ? setSearchOpen(false) : openSearch())}
        >
          ⌕ {t('stepEditor.search')}
        </button>
        <span className="transcriptToolbar__options">
          <button
            ref={optionsButton}
            type="button"
            className="lq-icon-button"
            aria-label={t('stepEditor.options')}
            title={t('stepEditor.options')}
            aria-expanded={menuOpen}
            disabled={!hasClips}
            onClick={() => setMenuOpen((open) => !open)}
          >
            ⋯
          </button>
          {menuOpen && (
            <OptionsMenu
              tx={tx}
              hasWords={hasWords}
              hasClips={hasClips}
              busy={workspace.busy}
              showCutWords={prefs.showCutWords}
              onShowCutWords={(show) => updatePrefs({ showCutWords: show })}
              onClose={() => {
                setMenuOpen(false);
                optionsButton.current?.focus();
              }}
            />
          )}
        </span>
      </div>
      {gapBarOpen && <WordGapBar />}
      {aiTool === 'proofread' && (
        <ProofreadDialog onClose={() => setAiTool(null)} onDownload={(text) => files.downloadForAi(text, '.proofread.txt')} />
      )}
      {aiTool === 'retakes' && <CleanupDialog onClose={() => setAiTool(null)} onDownload={(text) => files.downloadForAi(text, '.transcript.txt')} />}
      <div className="editorDocScroll" ref={scrollArea}>
        {document && hasWords ? (
          <DocumentEditor
            transcript={document.transcript}
            flatMask={document.mask}
            onFlatMaskChange={workspace.handleMaskChange}
            removedWords={workspace.removedWords}
            showRemovedWords={prefs.showCutWords}
            documentWords={document.words}
            onRestoreRemoved={workspace.handleRestoreRemoved}
            onRestoreRemovedWords={workspace.handleRestoreRemovedWords}
            onSetWordsHidden={workspace.proofreadBlockedReason ? undefined : hideWords}
            onCorrectSelection={workspace.proofreadBlockedReason ? undefined : workspace.correctSelection}
            onCopyWords={workspace.copyWords}
            onCutWords={workspace.cutWords}
            onPasteWords={workspace.pasteWords}
            canPaste={canPaste}
            selection={selection}
            onSelectionChange={onSelectionChange}
            captionBreaks={workspace.captionBreaks}
            onCaptionBreaksChange={workspace.handleChangeCaptionBreaks}
            captionBlocks={captionBlocks}
            keepLong={workspace.keepLong}
            onKeepLongChange={workspace.handleChangeKeepLong}
            docKey={docKey}
            stagedMount
            searchOpen={searchOpen && active}
            searchFocusToken={searchFocus}
            onSearchClose={() => setSearchOpen(false)}
            activeWord={playback.activeWord}
            isPlaying={playback.isPlaying}
            onSeekWord={playback.seekWord}
          />
        ) : txViews.content === 'running' ? (
          <TranscriptionRunning tx={tx} />
        ) : liveWords.length > 0 ? (
          <LiveTranscript words={liveWords} onScrollState={onLiveScroll} />
        ) : txViews.content === 'callToAction' ? (
          <TranscriptionCallToAction tx={tx} busy={workspace.busy} />
        ) : (
          <TranscriptEmpty state={empty} />
        )}
      </div>
      {txViews.bar && <TranscriptionBar tx={tx} hasWords={hasWords} busy={workspace.busy} />}
    </section>
  );
}
