// The projects home: every project of the current folder as a card or a row, with search, sorting,
// folders, selection with bulk actions, a menu per project, and dragging projects into folders. It
// works on the project store and on the folders file.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { projectViewPrefs } from '../prefs/preferences';
import { FOLDER_NAME_TAKEN, FolderChain, addFolder, assignProjects, emptyFolders, removeFolder, renameFolder, type ProjectFolders } from '../project/store/projectFolders';
import { projectStore, useProjectStoreState } from '../shell/useProjectStore';
import { isDesktop } from '../core';
import { appSlots, serviceSlots, type ProjectsHomeProps } from '../shell/slots';
import { focusMenuItem, useMenuDismiss, useMenuPosition } from '../ui/menu';
import { useSnackbar } from '../ui/snackbar';
import { chooseSort, DEFAULT_SORT, folderCards, renameTarget, runBulk, visibleProjects, type SortKey, type SortOrder } from './homeModel';
import { ProjectCard, RenameInput } from './ProjectCard';
import { ProjectMenu, type MenuTarget } from './ProjectMenu';
import { useMarquee } from './useMarquee';
import { useProjectDrag } from './useProjectDrag';
import './home.css';

const folderChain = new FolderChain();
const SORT_KEYS: readonly SortKey[] = ['updated', 'name', 'duration'];

type Confirm = { ids: string[] } | null;

// Every slot is read as the home renders, never as its module runs: the page entry fetches this
// module beside the parts that fill the slots, so it may run before them. The frame renders only
// once they are all in, so each hook stays the same from render to render.
const usePackages = () => serviceSlots.useProjectPackages?.() ?? null;
const useRecordingFlow = () => serviceSlots.useRecordingFlow?.() ?? null;
const useAgentLocked = () => serviceSlots.useAgentWork?.().locked ?? false;
const useVideoExportBusy = () => appSlots.useExportAction?.()?.busy === true;

/** The user-timing mark of the moment the home first holds its projects; start-up benchmarks read it. */
export const HOME_CONTENT_MARK = 'lq-home-content';

export default function ProjectsHome({ showEditor, createProject }: ProjectsHomeProps) {
  const { t } = useTranslation(['projects', 'app', 'common']);
  const snackbar = useSnackbar();
  const store = projectStore();
  const state = useProjectStoreState();
  const [view, setView] = projectViewPrefs.usePrefs();
  const layout = view.layout;
  const [search, setSearch] = useState('');
  const [sort, setSort] = useState<SortOrder>(DEFAULT_SORT);
  const [folderId, setFolderId] = useState<string | null>(null);
  const [folders, setFolders] = useState<ProjectFolders>(emptyFolders);
  const [foldersFailed, setFoldersFailed] = useState(false);
  const [renamingFolder, setRenamingFolder] = useState<string | null>(null);
  const [selecting, setSelecting] = useState(false);
  const [selected, setSelected] = useState<readonly string[]>([]);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [confirm, setConfirm] = useState<Confirm>(null);
  const [menu, setMenu] = useState<MenuTarget | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [opening, setOpening] = useState<string | null>(null);
  const [sortOpen, setSortOpen] = useState(false);
  const sortMenu = useRef<HTMLUListElement | null>(null);
  const sortButton = useRef<HTMLButtonElement | null>(null);
  const searchBox = useRef<HTMLInputElement | null>(null);
  const surface = useRef<HTMLElement | null>(null);
  const now = Date.now();
  const packages = usePackages();
  const recording = useRecordingFlow();
  const agentLocked = useAgentLocked();
  const videoExportBusy = useVideoExportBusy();

  const listed = !state.loading;
  useLayoutEffect(() => {
    if (listed && performance.getEntriesByName(HOME_CONTENT_MARK).length === 0) performance.mark(HOME_CONTENT_MARK);
  }, [listed]);

  // Other programs write project files too (the tool server, another copy of a project folder): the
  // folder is listed again when the home comes back and when the user comes back to the window, so
  // a card never names a project as it was before another program changed it.
  const listedAtMount = useRef(listed);
  useEffect(() => {
    const again = () => void store.refresh();
    if (listedAtMount.current) again();
    window.addEventListener('focus', again);
    return () => window.removeEventListener('focus', again);
  }, [store]);

  useEffect(() => {
    folderChain.read().then(setFolders, (error: unknown) => {
      console.warn('[projects] folders could not be read', error);
      setFoldersFailed(true);
    });
  }, []);

  const projects = state.projects;
  const shown = useMemo(
    () => visibleProjects(projects, folders, folderId, search, sort),
    [projects, folders, folderId, search, sort],
  );
  const cards = folderId === null ? folderCards(projects, folders, search) : [];
  const inFolder = folderId === null ? null : (folders.folders.find((f) => f.id === folderId) ?? null);
  const countHere = visibleProjects(projects, folders, folderId, '', sort).length;

  const changeFolders = useCallback(
    async (apply: (record: ProjectFolders) => ProjectFolders): Promise<ProjectFolders | undefined> => {
      try {
        const next = await folderChain.change(apply);
        setFolders(next);
        return next;
      } catch (error) {
        const duplicate = error instanceof Error && error.message === FOLDER_NAME_TAKEN;
        snackbar.show(t(duplicate ? 'home.folders.duplicate' : 'home.folders.saveFailed'), { tone: 'error' });
        return undefined;
      }
    },
    [snackbar, t],
  );

  const open = async (id: string) => {
    if (opening) return;
    setOpening(id);
    try {
      await store.open(id);
      showEditor();
    } catch (error) {
      console.warn('[projects] open failed', error);
      snackbar.show(t('app:feedback.openProjectFailed'), { tone: 'error' });
    } finally {
      setOpening(null);
    }
  };

  const commitRename = async (id: string, text: string) => {
    setRenaming(null);
    const project = projects.find((p) => p.id === id);
    if (!project) return;
    const name = renameTarget(project, text, projects);
    if (name === undefined) return;
    try {
      await store.rename(id, name);
    } catch (error) {
      console.warn('[projects] rename failed', error);
      snackbar.show(t('app:feedback.renameProjectFailed'), { tone: 'error' });
    }
  };

  const duplicate = async (ids: readonly string[]) => {
    if (ids.length === 1) {
      try {
        const copy = await store.duplicate(ids[0]!);
        if (copy) snackbar.show(t('app:feedback.duplicateProject', { name: copy.name }), { tone: 'success' });
      } catch (error) {
        console.warn('[projects] duplicate failed', error);
        snackbar.show(t('app:feedback.duplicateProjectFailed'), { tone: 'error' });
      }
      return;
    }
    await bulk(ids, 'duplicating', 'bulkDuplicated', (id) => store.duplicate(id));
  };

  const remove = async (ids: readonly string[]) => {
    setConfirm(null);
    if (ids.length === 1) {
      try {
        const { deletedName, openedName } = await store.remove(ids[0]!);
        setSelected((list) => list.filter((id) => id !== ids[0]));
        snackbar.show(
          openedName === null
            ? t('app:feedback.deleteProject', { deletedName })
            : t('app:feedback.deleteAndOpenProject', { deletedName, openedName }),
        );
      } catch (error) {
        console.warn('[projects] delete failed', error);
        snackbar.show(t('app:feedback.deleteProjectFailed'), { tone: 'error' });
      }
      return;
    }
    await bulk(ids, 'deleting', 'bulkDeleted', (id) => store.remove(id));
  };

  const bulk = async (
    ids: readonly string[],
    busyKey: 'deleting' | 'duplicating',
    verbKey: 'bulkDeleted' | 'bulkDuplicated',
    action: (id: string) => Promise<unknown>,
  ) => {
    setBusy(t(`home.selection.${busyKey}`));
    const outcome = await runBulk(ids, action);
    setBusy(null);
    const summary = t('app:feedback.bulkProjects', { verb: t(`app:feedback.${verbKey}`), count: outcome.done.length });
    if (outcome.failed.length === 0) {
      setSelected([]);
      snackbar.show(summary, { tone: 'success' });
    } else {
      setSelected(outcome.failed);
      snackbar.show(t('app:feedback.bulkProjectsWithFailures', { summary, count: outcome.failed.length }), {
        tone: 'error',
      });
    }
  };

  const moveTo = async (ids: readonly string[], target: string | null | 'new') => {
    if (target === 'new') {
      const id = crypto.randomUUID();
      const next = await changeFolders((record) => addFolder(record, id, ids));
      if (next) {
        setFolderId(null);
        setRenamingFolder(id);
      }
      return;
    }
    await changeFolders((record) => assignProjects(record, ids, target));
  };

  const drag = useProjectDrag({
    selected,
    onDrop: (ids, target) => void moveTo(ids, target),
  });

  const marquee = useMarquee({
    scroller: surface,
    selected,
    onSelect: (ids) => setSelected(ids),
    onSelectedByDrag: () => setSelecting(true),
  });

  // One card's live preview at a time, and none while something else has the pointer's attention.
  const [pointedId, setPointedId] = useState<string | null>(null);
  const previewBlocked =
    selecting || renaming !== null || renamingFolder !== null || confirm !== null || menu !== null || drag.ghost !== null || marquee.rect !== null;

  const toggle = (id: string) =>
    setSelected((list) => (list.includes(id) ? list.filter((x) => x !== id) : [...list, id]));

  const leaveSelection = () => {
    setSelecting(false);
    setSelected([]);
  };

  // "/" focuses the search; Escape undoes the innermost thing in progress.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const typing = event.target instanceof HTMLInputElement || event.target instanceof HTMLTextAreaElement;
      if (event.key === '/' && !typing) {
        event.preventDefault();
        searchBox.current?.focus();
        return;
      }
      if (event.key !== 'Escape' || typing) return;
      if (confirm) setConfirm(null);
      else if (selecting) leaveSelection();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [confirm, selecting]);

  const deleteTarget = confirm && confirm.ids.length === 1 ? projects.find((p) => p.id === confirm.ids[0]) : undefined;

  if (state.loading) {
    return (
      <section className="lq-home" aria-busy="true">
        <p role="status">{t('home.loading')}</p>
      </section>
    );
  }

  return (
    <section
      ref={surface}
      className="lq-home"
      data-layout={layout}
      onPointerDown={marquee.start}
      onClick={(event) => {
        if (marquee.isEmptyClick(event.target)) leaveSelection();
      }}
    >
      <header className="lq-home-header">
        <h1>{t('home.title')}</h1>
        <span className="lq-home-count">{t('home.count', { count: countHere })}</span>
        {recording && isDesktop() && (
          <button
            type="button"
            data-action="record"
            disabled={agentLocked || recording.dialogOpen}
            onPointerEnter={recording.preload}
            onFocus={recording.preload}
            onClick={() => recording.start()}
          >
            {t('home.record')}
          </button>
        )}
        <button type="button" className="lq-primary" data-action="new-project" onClick={() => void createProject()}>
          {t('home.newProject')}
        </button>
      </header>

      <div className="lq-home-toolbar">
        <input
          ref={searchBox}
          type="search"
          className="lq-home-search"
          value={search}
          placeholder={t('home.search.placeholder')}
          aria-label={t('home.search.label')}
          title={t('home.search.title', { shortcut: '/' })}
          onChange={(event) => setSearch(event.target.value)}
          onKeyDown={(event) => {
            if (event.key !== 'Escape') return;
            event.stopPropagation();
            if (search !== '') setSearch('');
            else event.currentTarget.blur();
          }}
        />
        {search !== '' && (
          <button type="button" onClick={() => setSearch('')}>
            {t('home.search.clear')}
          </button>
        )}
        <span>{t('home.sort.label')}</span>
        <div className="lq-home-sort">
          <button
            ref={sortButton}
            type="button"
            aria-haspopup="menu"
            aria-expanded={sortOpen}
            aria-label={t('home.sort.button', {
              sort: t(`home.sort.${sort.key}`),
              direction: t(`home.sort.${sort.key}${sort.direction === 'asc' ? 'Asc' : 'Desc'}`),
            })}
            onClick={() => setSortOpen((v) => !v)}
          >
            {t(`home.sort.${sort.key}`)}
          </button>
          {sortOpen && (
            <ul
              ref={sortMenu}
              role="menu"
              aria-label={t('home.sort.menu')}
              className="lq-menu lq-home-menu"
              onKeyDown={(event) => focusMenuItem(sortMenu.current, event.key, '[role="menuitemradio"]')}
            >
              {SORT_KEYS.map((key) => (
                <li key={key}>
                  <button
                    type="button"
                    role="menuitemradio"
                    className="lq-menu-item"
                    aria-checked={sort.key === key}
                    onClick={() => {
                      setSort((current) => chooseSort(current, key));
                      setSortOpen(false);
                      if (key === 'duration') for (const p of projects) void store.loadSummary(p.id);
                    }}
                  >
                    {t(`home.sort.${key}`)}
                  </button>
                </li>
              ))}
            </ul>
          )}
          {sortOpen && <MenuBehaviour menu={sortMenu} trigger={sortButton} onClose={() => setSortOpen(false)} />}
        </div>
        <div role="group" aria-label={t('home.view.label')}>
          {(['thumbnails', 'list'] as const).map((value) => (
            <button
              key={value}
              type="button"
              aria-pressed={layout === value}
              onClick={() => setView({ layout: value })}
            >
              {t(`home.view.${value}`)}
            </button>
          ))}
        </div>
        <button type="button" disabled={foldersFailed} onClick={() => void moveTo(selected, 'new')}>
          {t('home.folders.create')}
        </button>
        {selecting ? (
          <button type="button" aria-label={t('home.selection.doneLabel')} onClick={leaveSelection}>
            {t('home.selection.done')}
          </button>
        ) : (
          <button type="button" onClick={() => setSelecting(true)}>
            {t('home.selection.select')}
          </button>
        )}
      </div>

      {foldersFailed && <p className="lq-home-error">{t('home.folders.loadFailed')}</p>}

      <nav aria-label={t('home.folders.breadcrumb')} className="lq-home-crumbs">
        <button
          type="button"
          data-folder-drop-id={inFolder ? '' : undefined}
          data-drop-active={drag.over === '' || undefined}
          onClick={() => setFolderId(null)}
        >
          {t('home.folders.all')}
        </button>
        {inFolder && <span aria-current="page"> › {inFolder.name}</span>}
      </nav>

      {selecting && selected.length > 0 && (
        <div className="lq-home-bulk" role="toolbar" aria-label={t('home.selection.actions')}>
          <span>{t('home.selection.count', { count: selected.length })}</span>
          <button type="button" onClick={() => void duplicate(selected)}>
            {t('home.selection.duplicate')}
          </button>
          <button type="button" onClick={() => setConfirm({ ids: [...selected] })}>
            {t('home.selection.delete')}
          </button>
          <button type="button" aria-label={t('home.selection.clear')} onClick={() => setSelected([])}>
            ×
          </button>
        </div>
      )}
      {selecting && (
        <button
          type="button"
          aria-label={search.trim() === '' ? t('home.selection.selectAllProjects') : t('home.selection.selectAllMatching')}
          onClick={() => setSelected(shown.map((p) => p.id))}
        >
          {search.trim() === '' ? t('home.selection.selectAll') : t('home.selection.selectAllMatches')}
        </button>
      )}
      {busy && <p role="status">{busy}</p>}

      {cards.length > 0 && (
        <ul className="lq-home-folders" aria-label={t('home.folders.label')}>
          {cards.map((folder) => (
            <li
              key={folder.id}
              className={`projectsView__folder${layout === 'thumbnails' ? ' projectsView__folderChip' : ''}`}
              data-folder-card
              data-folder-drop-id={renamingFolder === folder.id ? undefined : folder.id}
              data-drop-active={drag.over === folder.id || undefined}
              onClick={(event) => {
                const on = event.target as HTMLElement;
                if (renamingFolder !== folder.id && !on.closest('button, input, form, [role="menu"]')) setFolderId(folder.id);
              }}
            >
              {renamingFolder === folder.id ? (
                <RenameInput
                  name={folder.name}
                  label={t('home.folders.name')}
                  onCommit={(text) => {
                    setRenamingFolder(null);
                    void changeFolders((record) => renameFolder(record, folder.id, text));
                  }}
                  onCancel={() => setRenamingFolder(null)}
                />
              ) : (
                <button
                  type="button"
                  aria-label={t('home.folders.openFolder', { name: folder.name })}
                  onClick={() => setFolderId(folder.id)}
                >
                  {folder.name}
                </button>
              )}
              <span>{t('home.count', { count: folder.count })}</span>
              <button type="button" onClick={() => setFolderId(folder.id)}>
                {t('home.folders.open')}
              </button>
              <FolderMenu
                name={folder.name}
                disabled={foldersFailed}
                onRename={() => setRenamingFolder(folder.id)}
                onRemove={() => void changeFolders((record) => removeFolder(record, folder.id))}
              />
            </li>
          ))}
        </ul>
      )}

      {shown.length > 0 ? (
        <ul className="lq-home-projects" aria-label={t('home.list')} data-layout={layout}>
          {shown.map((project) => (
            <ProjectCard
              key={project.id}
              project={project}
              layout={layout}
              selecting={selecting}
              selected={selected.includes(project.id)}
              renaming={renaming === project.id}
              opening={opening === project.id}
              now={now}
              onOpen={() => void open(project.id)}
              onToggle={() => toggle(project.id)}
              onMenu={(x, y) => setMenu({ ids: selected.includes(project.id) ? [...selected] : [project.id], x, y })}
              onRenameCommit={(text) => void commitRename(project.id, text)}
              onRenameCancel={() => setRenaming(null)}
              onPreload={() => store.preload(project.id)}
              onVisible={() => void store.loadSummary(project.id)}
              onDragStart={(event: ReactPointerEvent<HTMLElement>) => drag.start(event, project.id, project.name)}
              previewBlocked={previewBlocked}
              previewing={pointedId === project.id}
              onPoint={(pointed) => setPointedId((now) => (pointed ? project.id : now === project.id ? null : now))}
            />
          ))}
        </ul>
      ) : (
        <EmptyState
          search={search}
          inFolder={inFolder !== null}
          anyProjects={projects.length > 0}
          onClear={() => setSearch('')}
        />
      )}

      {menu && (
        <ProjectMenu
          key={`${menu.x},${menu.y},${menu.ids.join(',')}`}
          target={menu}
          folders={folders.folders.filter((f) => f.id !== folderId)}
          inFolder={folderId !== null}
          foldersDisabled={foldersFailed}
          onClose={() => setMenu(null)}
          onRename={(id) => setRenaming(id)}
          onMove={(ids, target) => void moveTo(ids, target)}
          onDuplicate={(ids) => void duplicate(ids)}
          onExport={packages && isDesktop() ? (id) => packages.openExport(id) : undefined}
          exportDisabled={!packages || packages.busy || agentLocked || videoExportBusy}
          onDelete={(ids) => setConfirm({ ids })}
        />
      )}

      {confirm && (
        <div className="lq-modal-overlay" onClick={() => setConfirm(null)}>
          <div
            className="lq-modal lq-confirm-dialog"
            role="alertdialog"
            aria-modal="true"
            onClick={(event) => event.stopPropagation()}
          >
            <h2>
              {deleteTarget
                ? t('home.card.confirmDelete', { name: deleteTarget.name })
                : t('home.selection.confirmDelete', { count: confirm.ids.length })}
            </h2>
            {deleteTarget && (
              <p>{projects.length === 1 ? t('home.card.deleteLastBody') : t('home.card.deleteBody')}</p>
            )}
            <div className="lq-dialog-footer">
              <button type="button" onClick={() => setConfirm(null)}>
                {t('home.selection.cancel')}
              </button>
              <button type="button" className="lq-danger" data-action="confirm-delete" onClick={() => void remove(confirm.ids)}>
                {t('home.selection.delete')}
              </button>
            </div>
          </div>
        </div>
      )}

      {marquee.rect && (
        <div
          className="lq-marquee"
          aria-hidden="true"
          style={{ left: marquee.rect.left, top: marquee.rect.top, width: marquee.rect.width, height: marquee.rect.height }}
        />
      )}

      {drag.ghost && (
        <div className="lq-drag-ghost" style={{ left: drag.ghost.x + 14, top: drag.ghost.y + 14 }} aria-hidden="true">
          {drag.ghost.count > 1 ? t('home.folders.dragCount', { count: drag.ghost.count }) : drag.ghost.name}
          {drag.over !== null && <span> · {t('home.folders.moveHere')}</span>}
        </div>
      )}
    </section>
  );
}

function EmptyState({
  search,
  inFolder,
  anyProjects,
  onClear,
}: {
  search: string;
  inFolder: boolean;
  anyProjects: boolean;
  onClear(): void;
}) {
  const { t } = useTranslation('projects');
  let title: string;
  let body: string;
  if (search.trim() !== '') {
    title = t('home.emptyStates.noMatch', { query: search.trim() });
    body = t('home.emptyStates.noMatchBody');
  } else if (inFolder) {
    title = t('home.emptyStates.folder');
    body = t('home.emptyStates.folderBody');
  } else if (anyProjects) {
    title = t('home.emptyStates.inFolders');
    body = t('home.emptyStates.inFoldersBody');
  } else {
    title = t('home.emptyStates.first');
    body = t('home.emptyStates.firstBody');
  }
  return (
    <div className="lq-home-empty">
      <h2>{title}</h2>
      <p>{body}</p>
      {search.trim() !== '' && (
        <button type="button" onClick={onClear}>
          {t('home.search.clear')}
        </button>
      )}
    </div>
  );
}

function FolderMenu({
  name,
  disabled,
  onRename,
  onRemove,
}: {
  name: string;
  disabled: boolean;
  onRename(): void;
  onRemove(): void;
}) {
  const { t } = useTranslation('projects');
  const [open, setOpen] = useState(false);
  const menu = useRef<HTMLUListElement | null>(null);
  const trigger = useRef<HTMLButtonElement | null>(null);
  return (
    <span className="lq-folder-menu">
      <button
        ref={trigger}
        type="button"
        disabled={disabled}
        aria-haspopup="menu"
        aria-expanded={open}
        aria-label={t('home.folders.more', { name })}
        onClick={() => setOpen((v) => !v)}
      >
        ⋯
      </button>
      {open && (
        <ul
          ref={menu}
          role="menu"
          className="lq-menu lq-home-menu"
          aria-label={t('home.folders.actions', { name })}
          onKeyDown={(event) => focusMenuItem(menu.current, event.key)}
        >
          <li>
            <button
              type="button"
              role="menuitem"
              className="lq-menu-item"
              aria-label={t('home.folders.renameFolder', { name })}
              onClick={() => {
                setOpen(false);
                onRename();
              }}
            >
              {t('home.folders.rename')}
            </button>
          </li>
          <li>
            <button
              type="button"
              role="menuitem"
              className="lq-menu-item lq-danger"
              aria-label={t('home.folders.removeFolder', { name })}
              title={t('home.folders.removeHint')}
              onClick={() => {
                setOpen(false);
                onRemove();
              }}
            >
              {t('home.folders.remove')}
            </button>
          </li>
        </ul>
      )}
      {open && <MenuBehaviour menu={menu} trigger={trigger} onClose={() => setOpen(false)} />}
    </span>
  );
}

/**
 * The behaviour of a menu opened from a button: placed under the button and kept inside the window,
 * closed on Escape (focus back on the button) and on a press outside it, its first entry focused.
 */
function MenuBehaviour(props: {
  menu: RefObject<HTMLElement | null>;
  trigger: RefObject<HTMLElement | null>;
  onClose(): void;
}) {
  const { menu, trigger, onClose } = props;
  useMenuDismiss({
    menu,
    onClose,
    onEscape: () => trigger.current?.focus(),
    ignore: (target) => target instanceof Node && trigger.current?.contains(target) === true,
  });
  useMenuPosition({
    menu,
    estimatedWidth: 200,
    estimatedHeight: 120,
    anchor: () => {
      const box = trigger.current?.getBoundingClientRect();
      return box ? { x: box.left, y: box.bottom + 4 } : null;
    },
  });
  useEffect(() => {
    menu.current?.querySelector<HTMLElement>('[role^="menuitem"]')?.focus();
  }, [menu]);
  return null;
}
