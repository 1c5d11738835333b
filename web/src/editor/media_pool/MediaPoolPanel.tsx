// The "Media" view of the left panel: every file of the project as a card in a grid, filtered,
// searched and sorted as the user chose, with missing files offered for relinking and the Add
// media button that imports through the file dialog.

import { useDeferredValue, useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent, type PointerEvent, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { revealItemInDir } from '../../core/opener';
import { mediaPoolHintPrefs } from '../../prefs/preferences';
import { lastComponent } from '../../project/model/paths';
import { sourcePathProblem, type ProjectSource } from '../../project/model/sources';
import { matchesShortcut } from '../../shell/shortcuts/shortcutMap';
import { isDialogOpen, isMenuOrSelectOpen, isTextEntry } from '../../ui/interaction';
import { useSnackbar } from '../../ui/snackbar';
import { useWorkspace } from '../workspace/useWorkspace';
import type { PaneProps } from '../workspace/paneProps';
import { MediaCard } from './MediaCard';
import { INFO_BUTTON_CLASS, MediaDetailsPopover } from './MediaDetailsPopover';
import { AddMediaButton } from './AddMediaButton';
import { MediaPoolMenu, type PoolMenuTarget } from './MediaPoolMenu';
import { MediaViewMenu } from './MediaViewMenu';
import { startPoolItemDrag, type PoolDragItems } from '../workspace/poolDrag';
import { openOriginalClip } from '../workspace/originalClipState';
import {
  canWatch,
  cardsInRect,
  displayName,
  effectiveFilters,
  gridGap,
  kindRowShown,
  MAX_POOL_COLUMNS,
  maxColumns,
  mediaPoolPrefs,
  poolCounts,
  poolSources,
  orientationRowShown,
  POOL_KINDS,
  POOL_ORIENTATIONS,
  POOL_SORTS,
  POOL_USAGES,
  REVEAL_FRESH_MS,
  revealStep,
  selectPoolCard,
  selectionFiles,
  usageCounts,
  usedParts,
  visibleSources,
  type Box,
  type SelectMode,
  type UsedPart,
} from '../workspace/poolModel';

const NO_PARTS: readonly UsedPart[] = [];
const SORT_KEYS = { recordedAt: 'recorded', addedAt: 'added', name: 'name', duration: 'duration' } as const;

/** Why a missing file's path cannot be opened, when the path itself is the reason. */
function MissingReason({ source }: { source: ProjectSource }) {
  const { t } = useTranslation('editor');
  const problem = sourcePathProblem(source);
  return problem ? <small className="lq-media-missing-reason">{t(`mediaPool.pathProblem.${problem}`)}</small> : null;
}

function useGridWidth() {
  const ref = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  useEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(() => setWidth(element.getBoundingClientRect().width));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return { ref, width };
}

export function MediaPoolPanel({ active }: PaneProps) {
  const { t } = useTranslation('editor');
  const workspace = useWorkspace();
  const { sources, clips, liftedClips, missingSourceIds, relinkingSourceId, selection, mediaCommands } = workspace;
  const [prefs, updatePrefs] = mediaPoolPrefs.usePrefs();
  const [query, setQuery] = useState('');
  const [searchOpen, setSearchOpen] = useState(false);
  const [filtersOpen, setFiltersOpen] = useState(false);
  const [viewMenu, setViewMenu] = useState<HTMLElement | null>(null);
  const searchToggle = useRef<HTMLButtonElement>(null);
  const filterToggle = useRef<HTMLButtonElement>(null);
  const deferredQuery = useDeferredValue(query);
  const grid = useGridWidth();

  const pool = useMemo(() => poolSources(sources), [sources]);
  const usage = useMemo(() => usageCounts(clips, liftedClips), [clips, liftedClips]);
  const parts = useMemo(() => usedParts(clips, liftedClips), [clips, liftedClips]);
  const counts = useMemo(() => poolCounts(pool, usage), [pool, usage]);
  const effective = effectiveFilters(prefs, counts);
  const filtering = effective.filter !== 'all' || effective.orientation !== 'all' || effective.usage !== 'all';
  const visible = useMemo(
    () => visibleSources({ sources: pool, usage, prefs, query: deferredQuery }),
    [pool, usage, prefs, deferredQuery],
  );
  const visibleIds = useMemo(() => visible.map((s) => s.id), [visible]);
  const missing = new Set(missingSourceIds);
  const fitting = grid.width > 0 ? maxColumns(grid.width) : MAX_POOL_COLUMNS;
  const columns = Math.min(prefs.columns, fitting);
  const [hint, updateHint] = mediaPoolHintPrefs.usePrefs();
  const locating = relinkingSourceId !== null;
  const blocked = mediaCommands.busy || mediaCommands.addingMedia;

  const snackbar = useSnackbar();
  const [menu, setMenu] = useState<PoolMenuTarget | null>(null);
  const [details, setDetails] = useState<{ id: string; anchor: HTMLElement } | null>(null);
  const cardOf = (id: string) =>
    [...(grid.ref.current?.querySelectorAll<HTMLElement>('[data-pool-id]') ?? [])].find((card) => card.dataset.poolId === id) ?? null;
  const openMenu = (id: string, x: number, y: number) => {
    // A card that is not part of the selection becomes the whole selection.
    if (!selection.selectedPoolIds.includes(id)) {
      selection.setSelectedPoolIds([id]);
      selection.setPoolSelectionAnchor(id);
    }
    setDetails(null);
    setMenu({ id, x, y });
  };
  const closeMenu = () => {
    if (menu) cardOf(menu.id)?.focus();
    setMenu(null);
  };
  const showInFolder = (path: string) =>
    revealItemInDir(path).catch((failure: unknown) => {
      console.warn('[media] show in folder failed', failure);
      snackbar.show(t('mediaPool.menu.showFailed'), { tone: 'error' });
    });
  const selectedInOrder = visible.filter((s) => selection.selectedPoolIds.includes(s.id));
  const { present: selectedPresent, missingOne: selectedMissingOne } = selectionFiles(selectedInOrder, missing);
  const detailsSource = details && pool.find((s) => s.id === details.id);

  // Select-all, deselect-all and Escape act on the cards while the keys are pressed in the panel.
  const onPanelKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (isTextEntry(event.target instanceof Element ? event.target : null) || isDialogOpen() || isMenuOrSelectOpen()) return;
    const native = event.nativeEvent;
    if (matchesShortcut(native, 'select-all')) {
      event.preventDefault();
      selection.setSelectedPoolIds(visibleIds);
      selection.setPoolSelectionAnchor(visibleIds[0] ?? null);
    } else if (matchesShortcut(native, 'deselect-all') || (event.key === 'Escape' && selection.selectedPoolIds.length > 0)) {
      event.preventDefault();
      selection.setSelectedPoolIds([]);
    }
  };

  const select = (id: string, event: MouseEvent) => {
    const mode: SelectMode = event.shiftKey ? 'range' : event.ctrlKey || event.metaKey ? 'additive' : 'plain';
    const next = selectPoolCard(
      { ids: [...selection.selectedPoolIds], anchor: selection.poolSelectionAnchor },
      id,
      mode,
      visibleIds,
    );
    selection.setSelectedPoolIds(next.ids);
    selection.setPoolSelectionAnchor(next.anchor);
  };

  // An import's request to show its files: filters step aside until the cards show, then the first
  // of them is scrolled into view. Each request is handled once.
  const handledReveal = useRef<number | null>(null);
  const reveal = mediaCommands.poolReveal;
  useEffect(() => {
    if (!reveal || handledReveal.current === reveal.at) return;
    const wanted = reveal.ids.filter((id) => pool.some((s) => s.id === id));
    if (Date.now() - reveal.at > REVEAL_FRESH_MS || wanted.length === 0) {
      handledReveal.current = reveal.at;
      return;
    }
    if (!wanted.every((id) => visibleIds.includes(id))) {
      const step = revealStep(deferredQuery, effective);
      if (step) {
        if ('clearQuery' in step) setQuery('');
        else updatePrefs(step.patch);
        return;
      }
    }
    handledReveal.current = reveal.at;
    const first = visibleIds.find((id) => wanted.includes(id));
    if (first) cardOf(first)?.scrollIntoView({ block: 'nearest' });
  }, [reveal, pool, visibleIds, deferredQuery, effective.filter, effective.orientation, effective.usage]);

  // A rectangle drawn from the grid's empty area selects the cards it touches.
  const [band, setBand] = useState<{ x: number; y: number; box: Box } | null>(null);
  // A selected card carries the whole selection with it; any other card goes alone.
  const dragItems = (pressedId: string): PoolDragItems | null => {
    const chosen = selection.selectedPoolIds.includes(pressedId) ? visibleIds.filter((id) => selection.selectedPoolIds.includes(id)) : [pressedId];
    const pressed = visible.find((s) => s.id === pressedId);
    if (!pressed) return null;
    const element = grid.ref.current;
    return {
      ids: chosen,
      pressedId,
      label: chosen.length === 1 ? displayName(pressed) : t('mediaPool.files', { count: chosen.length }),
      cardOf: (id) => element?.querySelector<HTMLElement>(`[data-pool-id="${CSS.escape(id)}"]`) ?? null,
    };
  };

  const onGridPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    const element = grid.ref.current;
    const target = event.target instanceof Element ? event.target : null;
    if (event.button !== 0 || !element || !target) return;
    if (target.closest('[data-pool-id], button, a, label, input, select, [role="menu"], [role="dialog"]')) return;
    const box = element.getBoundingClientRect();
    if (event.clientX >= box.left + element.clientWidth || event.clientY >= box.top + element.clientHeight) return;
    element.focus({ preventScroll: true });
    element.setPointerCapture?.(event.pointerId);
    setBand({ x: event.clientX, y: event.clientY, box: { left: event.clientX, top: event.clientY, right: event.clientX, bottom: event.clientY } });
  };
  const onGridPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (!band) return;
    const box = {
      left: Math.min(band.x, event.clientX),
      right: Math.max(band.x, event.clientX),
      top: Math.min(band.y, event.clientY),
      bottom: Math.max(band.y, event.clientY),
    };
    setBand({ ...band, box });
    const cards = visibleIds.flatMap((id) => {
      const card = cardOf(id);
      return card ? [{ id, box: card.getBoundingClientRect() }] : [];
    });
    const ids = cardsInRect(box, cards);
    selection.setSelectedPoolIds(ids);
    selection.setPoolSelectionAnchor(ids[0] ?? null);
  };
  const endBand = () => setBand(null);

  // While cards are selected, a press anywhere outside the pool and its menus clears them.
  const anySelected = selection.selectedPoolIds.length > 0;
  const { setSelectedPoolIds } = selection;
  useEffect(() => {
    if (!anySelected) return;
    const onPress = (event: globalThis.PointerEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      if (!target || target.closest('[data-media-panel], [role="menu"], [role="dialog"], .lq-media-details')) return;
      setSelectedPoolIds([]);
    };
    document.addEventListener('pointerdown', onPress, true);
    return () => document.removeEventListener('pointerdown', onPress, true);
  }, [anySelected, setSelectedPoolIds]);

  const addButton = (variant: 'large' | 'small') => (
    <AddMediaButton label={t('mediaPool.addMedia')} variant={variant} adding={mediaCommands.addingMedia} disabled={blocked} importPaths={mediaCommands.importMediaPaths} />
  );

  const missingSources = pool.filter((s) => missing.has(s.id));

  return (
    <div
      className="lq-media-pool"
      data-media-panel
      data-active={active || undefined}
      data-files-over={mediaCommands.fileDragOver && !mediaCommands.fileDragOver.rejectedOnly ? true : undefined}
      onKeyDown={onPanelKey}
    >
      <header className="lq-panel-header">
        <h2>{t('layout.views.media')}</h2>
        <span className="lq-panel-count">{t('mediaPool.files', { count: pool.length })}</span>
      </header>
      {pool.length === 0 ? (
        <div className="lq-media-empty">
          <h3>{t('mediaPool.emptyTitle')}</h3>
          <p>{t('mediaPool.emptyBody')}</p>
          {addButton('large')}
          <p className="lq-media-formats">MP4 · MOV · MKV · MP3 · WAV · M4A · PNG · JPG · WEBP · GIF · SVG</p>
          <p>{t('mediaPool.orDrop')}</p>
        </div>
      ) : (
        <>
          <div className="lq-media-toolbar">
            <label className="lq-media-sort">
              <span className="lq-visually-hidden">{t('mediaPool.sortLabel')}</span>
              <select
                value={prefs.sort}
                title={t('mediaPool.sortTitle', { sort: t(`mediaPool.sort.${SORT_KEYS[prefs.sort]}`), direction: t(`mediaPool.direction.${prefs.direction}`) })}
                onChange={(event) => updatePrefs({ sort: event.target.value as (typeof POOL_SORTS)[number] })}
              >
                {POOL_SORTS.map((sort) => (
                  <option key={sort} value={sort}>
                    {t(`mediaPool.sort.${SORT_KEYS[sort]}`)}
                  </option>
                ))}
              </select>
            </label>
            <button type="button" className="lq-icon-button" onClick={() => updatePrefs({ direction: prefs.direction === 'asc' ? 'desc' : 'asc' })}>
              {t(`mediaPool.direction.${prefs.direction}`)}
            </button>
            <RowToggle
              toggle={filterToggle}
              name="filter"
              open={filtersOpen}
              active={filtering}
              label={t('mediaPool.filterToggle')}
              onToggle={() => setFiltersOpen((open) => !open)}
            />
            <RowToggle
              toggle={searchToggle}
              name="search"
              open={searchOpen}
              active={query.trim() !== ''}
              label={t('mediaPool.searchToggle')}
              onToggle={() => setSearchOpen((open) => !open)}
            />
            <button
              type="button"
              className="lq-icon-button lq-media-view-toggle"
              aria-haspopup="menu"
              aria-expanded={viewMenu !== null}
              onClick={(event) => {
                const button = event.currentTarget;
                setViewMenu((open) => (open ? null : button));
              }}
            >
              {t('mediaPool.viewOptions')}
            </button>
            {addButton('small')}
          </div>
          {viewMenu && (
            <MediaViewMenu anchor={viewMenu} columns={columns} fitting={fitting} prefs={prefs} onChange={updatePrefs} onClose={() => setViewMenu(null)} />
          )}
          {searchOpen && (
            <input
              type="search"
              className="lq-media-search"
              placeholder={t('mediaPool.search')}
              value={query}
              // Opened focused with its text selected, ready to be typed over.
              autoFocus
              onFocus={(event) => event.currentTarget.select()}
              onChange={(event) => setQuery(event.target.value)}
              onKeyDown={(event) => {
                if (event.key !== 'Escape') return;
                event.stopPropagation();
                if (query !== '') setQuery('');
                else {
                  setSearchOpen(false);
                  searchToggle.current?.focus();
                }
              }}
            />
          )}
          {filtersOpen && (
            <div
              className="lq-media-filter-rows"
              onKeyDown={(event) => {
                if (event.key !== 'Escape') return;
                event.stopPropagation();
                setFiltersOpen(false);
                filterToggle.current?.focus();
              }}
            >
              {kindRowShown(counts) && (
                <FilterRow
                  label={t('mediaPool.type')}
                  choices={(['all', ...POOL_KINDS] as const).filter((kind) => kind === 'all' || counts.kinds[kind] > 0)}
                  current={effective.filter}
                  count={(kind) => (kind === 'all' ? pool.length : counts.kinds[kind])}
                  name={(kind) => t(`mediaPool.kinds.${kind}`)}
                  onChoose={(filter) => updatePrefs({ filter })}
                />
              )}
              {orientationRowShown(counts) && (
                <FilterRow
                  label={t('mediaPool.aspect')}
                  choices={['all', ...POOL_ORIENTATIONS] as const}
                  current={effective.orientation}
                  count={(orientation) => (orientation === 'all' ? pool.length : counts.orientations[orientation])}
                  name={(orientation) => t(`mediaPool.orientations.${orientation}`)}
                  onChoose={(orientation) => updatePrefs({ orientation })}
                />
              )}
              <FilterRow
                label={t('mediaPool.usage')}
                choices={['all', ...POOL_USAGES] as const}
                current={effective.usage}
                count={(usage) => (usage === 'all' ? pool.length : counts.usages[usage])}
                name={(usage) => t(`mediaPool.usages.${usage}`)}
                disabledHint={(usage) => t('mediaPool.noUsage', { usage: t(`mediaPool.usageWords.${usage}`) })}
                onChoose={(usage) => updatePrefs({ usage })}
              />
            </div>
          )}
          {!hint.dismissed && (
            <p className="lq-media-hint">
              {t('mediaPool.hint')}
              <button type="button" className="lq-icon-button" aria-label={t('mediaPool.dismissHint')} onClick={() => updateHint({ dismissed: true })}>
                ×
              </button>
            </p>
          )}
          {missingSources.length > 0 && (
            <div className="lq-media-missing" role="status">
              <strong>{t('mediaPool.missingTitle', { count: missingSources.length })}</strong>
              <p>{t('mediaPool.missingBody')}</p>
              <ul>
                {missingSources.map((source) => (
                  <li key={source.id}>
                    <span>{lastComponent(source.sourcePath)}</span>
                    <MissingReason source={source} />
                    <button
                      type="button"
                      disabled={blocked || locating}
                      onClick={() => void workspace.handleRelinkSource(source.id)}
                    >
                      {relinkingSourceId === source.id ? t('mediaPool.locating') : t('mediaPool.locate')}
                    </button>
                  </li>
                ))}
              </ul>
            </div>
          )}
          <div
            ref={grid.ref}
            className="lq-media-grid"
            role="listbox"
            tabIndex={-1}
            aria-multiselectable="true"
            aria-label={t('mediaPool.gridLabel', { count: visible.length })}
            onPointerDown={onGridPointerDown}
            onPointerMove={onGridPointerMove}
            onPointerUp={endBand}
            onPointerCancel={endBand}
            style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`, gap: gridGap(columns) }}
          >
            {visible.map((source) => (
              <MediaCard
                key={source.id}
                source={source}
                missing={missing.has(source.id)}
                selected={selection.selectedPoolIds.includes(source.id)}
                unused={usage.size > 0 && !usage.has(source.id)}
                parts={parts.get(source.id) ?? NO_PARTS}
                showName={prefs.showName}
                showSpec={prefs.showSpec}
                disabled={blocked}
                onSelect={(event) => select(source.id, event)}
                onSelectOnly={() => {
                  selection.setSelectedPoolIds([source.id]);
                  selection.setPoolSelectionAnchor(source.id);
                }}
                onAdd={() => mediaCommands.handleInsertPoolSources([source.id])}
                locating={relinkingSourceId === source.id}
                locateDisabled={blocked || locating}
                onLocate={() => void workspace.handleRelinkSource(source.id)}
                onMenu={(x, y) => openMenu(source.id, x, y)}
                onDragPress={(event) => startPoolItemDrag(event, () => dragItems(source.id))}
                onWatch={canWatch(source) && !missing.has(source.id) ? () => openOriginalClip(source.id) : undefined}
                onDetails={(button) => setDetails((open) => (open?.id === source.id ? null : { id: source.id, anchor: button }))}
              />
            ))}
          </div>
          {band && (
            <div
              className="lq-media-band"
              style={{ left: band.box.left, top: band.box.top, width: band.box.right - band.box.left, height: band.box.bottom - band.box.top }}
            />
          )}
          {visible.length === 0 && (
            <div className="lq-media-none">
              <p>{deferredQuery.trim() === '' ? t('mediaPool.noMatch') : t('mediaPool.noMatchQuery', { query: deferredQuery.trim().slice(0, 60) })}</p>
              <button
                type="button"
                onClick={() => {
                  setQuery('');
                  updatePrefs({ filter: 'all', orientation: 'all', usage: 'all' });
                }}
              >
                {t('mediaPool.clearFilters')}
              </button>
            </div>
          )}
          {selectedInOrder.length > 0 && (
            <div className="lq-media-selection">
              <span>{t('mediaPool.selected', { count: selectedInOrder.length })}</span>
              {selectedMissingOne ? (
                <button
                  type="button"
                  className="lq-primary"
                  disabled={blocked || locating}
                  title={t('mediaPool.locateTip')}
                  onClick={() => void workspace.handleRelinkSource(selectedMissingOne.id)}
                >
                  {t('mediaPool.locate')}
                </button>
              ) : (
                selectedPresent.length > 0 && (
                  <button
                    type="button"
                    className="lq-primary"
                    disabled={blocked}
                    onClick={() => mediaCommands.handleInsertPoolSources(selectedPresent.map((s) => s.id))}
                  >
                    {t('mediaPool.menu.add', { count: selectedPresent.length })}
                  </button>
                )
              )}
              <button type="button" onClick={() => selection.setSelectedPoolIds([])}>
                {t('mediaPool.clearSelection')}
              </button>
            </div>
          )}
        </>
      )}
      {menu && (
        <MediaPoolMenu
          target={menu}
          selected={selectedInOrder}
          missing={missing}
          blocked={blocked}
          locating={locating}
          isDesktop={workspace.isDesktop}
          onClose={closeMenu}
          onAdd={(ids) => mediaCommands.handleInsertPoolSources(ids)}
          onInsert={(ids) => mediaCommands.handleInsertPoolSources(ids, workspace.playhead.get())}
          onLocate={(id) => void workspace.handleRelinkSource(id)}
          onTurn={(ids, degrees) => workspace.handleTurnSources(ids, degrees)}
          onDetails={(id) => {
            const button = cardOf(id)?.querySelector<HTMLElement>(`.${INFO_BUTTON_CLASS}`);
            if (button) setDetails({ id, anchor: button });
          }}
          onShowInFolder={(path) => void showInFolder(path)}
          onRemove={(ids) => mediaCommands.handleRemovePoolSources(ids)}
        />
      )}
      {details && detailsSource && <MediaDetailsPopover source={detailsSource} anchor={details.anchor} onClose={() => setDetails(null)} />}
    </div>
  );
}

interface RowToggleProps {
  toggle: RefObject<HTMLButtonElement | null>;
  name: 'filter' | 'search';
  open: boolean;
  /** Marked while what the row holds narrows the list. */
  active: boolean;
  label: string;
  onToggle(): void;
}

/** A toolbar button that shows or hides one of the panel's rows. */
function RowToggle({ toggle, name, open, active, label, onToggle }: RowToggleProps) {
  return (
    <button ref={toggle} type="button" className={`lq-icon-button lq-media-${name}-toggle`} aria-pressed={open} data-active={active || undefined} onClick={onToggle}>
      {label}
    </button>
  );
}

interface FilterRowProps<C extends string> {
  label: string;
  choices: readonly C[];
  current: C;
  count(choice: C): number;
  name(choice: C): string;
  /** The tooltip of a choice no file matches; without it such a choice is not offered. */
  disabledHint?: (choice: C) => string;
  onChoose(choice: C): void;
}

function FilterRow<C extends string>({ label, choices, current, count, name, disabledHint, onChoose }: FilterRowProps<C>) {
  return (
    <div className="lq-media-filters" role="radiogroup" aria-label={label}>
      <span className="lq-media-filter-label">{label}</span>
      {choices.map((choice) => {
        const empty = count(choice) === 0;
        return (
          <button
            key={choice}
            type="button"
            role="radio"
            aria-checked={current === choice}
            disabled={empty}
            title={empty ? disabledHint?.(choice) : undefined}
            onClick={() => onChoose(choice)}
          >
            {name(choice)} {count(choice)}
          </button>
        );
      })}
    </div>
  );
}
