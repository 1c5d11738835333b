// The "Transcript" view of the left panel: the project's words as text to edit the video by, with
// the tool bar that opens the find bar and the view options, or the empty state that says what to
// do first.

import { useCallback, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { transcriptViewPrefs } from '../../prefs/preferences';
import type { PaneProps } from '../layout/viewSlots';
import { useWorkspace } from '../workspace/useWorkspace';
import { DocumentEditor } from './DocumentEditor';
import type { Range } from './selectionRules';

type EmptyState = 'noTranscript' | 'timelineEmpty' | 'noMedia';

function TranscriptEmpty({ state }: { state: EmptyState }) {
  const { t } = useTranslation('editor');
  return (
    <div className="transcriptEmpty" data-empty-state={state}>
      <h3>{t(`transcriptEmptyState.${state}Title`)}</h3>
      <p>{t(`transcriptEmptyState.${state}Text`)}</p>
    </div>
  );
}

function OptionsMenu({ onClose }: { onClose(): void }) {
  const { t } = useTranslation('editor');
  const [prefs, updatePrefs] = transcriptViewPrefs.usePrefs();
  return (
    <div
      className="menu transcriptMenu"
      role="menu"
      aria-label={t('stepEditor.options')}
      onKeyDown={(event) => {
        if (event.key !== 'Escape') return;
        event.stopPropagation();
        onClose();
      }}
    >
      <button
        type="button"
        role="menuitemcheckbox"
        aria-checked={prefs.showCutWords}
        title={t('transcriptMenu.showCutWordsTitle')}
        autoFocus
        onClick={() => {
          updatePrefs({ showCutWords: !prefs.showCutWords });
          onClose();
        }}
      >
        {t('transcriptMenu.showCutWords')}
      </button>
    </div>
  );
}

export function TranscriptPanel({ active }: PaneProps) {
  const { t } = useTranslation('editor');
  const workspace = useWorkspace();
  const { speechDocument: document, docSelection, setDocSelection, clips, liftedClips, sources } = workspace;
  const [prefs] = transcriptViewPrefs.usePrefs();
  const [searchOpen, setSearchOpen] = useState(false);
  const [searchFocus, setSearchFocus] = useState(0);
  const [menuOpen, setMenuOpen] = useState(false);
  const optionsButton = useRef<HTMLButtonElement>(null);

  const words = document?.transcript.words ?? [];
  const hasWords = words.length > 0;
  const hasClips = clips.length + liftedClips.length > 0;
  const docKey = useMemo(() => (document ? document.words.map((w) => w.id).join('|') : ''), [document]);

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

  const empty: EmptyState = hasClips ? 'noTranscript' : sources.length > 0 ? 'timelineEmpty' : 'noMedia';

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
              onClose={() => {
                setMenuOpen(false);
                optionsButton.current?.focus();
              }}
            />
          )}
        </span>
      </div>
      <div className="editorDocScroll">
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
            onSetWordsHidden={hideWords}
            selection={selection}
            onSelectionChange={onSelectionChange}
            captionBreaks={workspace.captionBreaks}
            onCaptionBreaksChange={workspace.handleChangeCaptionBreaks}
            docKey={docKey}
            stagedMount
            searchOpen={searchOpen && active}
            searchFocusToken={searchFocus}
            onSearchClose={() => setSearchOpen(false)}
          />
        ) : (
          <TranscriptEmpty state={empty} />
        )}
      </div>
    </section>
  );
}
