// The editor as the main window's frame shows it: the open project's document and stored undo
// history from the project store, every committed edit and history change handed back to it.
// The page is shown only once the store holds the project.

import { useCallback, useMemo, useState } from 'react';
import { decodeHistory, encodeHistory, projectTextFingerprint, type UndoHistory } from '../project/model/history';
import type { ProjectDocument } from '../project/model/document';
import { serializeProject, type ProjectFile } from '../project/model/projectFile';
import { projectStore, useProjectStoreState } from '../project/store/useProjectStore';
import { openSettingsDialog } from '../shell/appDialogs';
import { publishEditCommands } from '../shell/editorMenus';
import type { EditorProps } from '../shell/slots';
import { TranscriptWorkspace, type EditCommandsRef } from './TranscriptWorkspace';

const fingerprintOf = (project: ProjectFile) => projectTextFingerprint(serializeProject(project));

export default function EditorHost({ projectId, isNewProject, onExitToProjects }: EditorProps) {
  const state = useProjectStoreState();
  const current = state.current?.id === projectId ? state.current : null;
  // The project as the store opened it: its document is read once, and the stored history belongs
  // to its text (later edits change the store's copy before the history may have arrived).
  const [initial, setInitial] = useState<{ document: ProjectDocument; fingerprint: string | undefined } | null>(null);
  if (current && initial === null) setInitial({ document: current.transcript, fingerprint: fingerprintOf(current) });
  // The menu's Undo and Redo follow the commands the page writes here.
  const [commands] = useState(() => {
    const ref: EditCommandsRef = { current: null };
    ref.onChange = () => {
      const edit = ref.current;
      publishEditCommands(edit && { ...edit, undoAgentStep: edit.undoAgentStep ?? null });
    };
    return ref;
  });

  // The stored history belongs to the file as the store opened it.
  const fingerprint = initial?.fingerprint;
  const restoredHistory = useMemo((): UndoHistory | null | undefined => {
    if (!state.historyLoaded) return undefined;
    if (state.loadedHistory === null || fingerprint === undefined) return null;
    return decodeHistory(state.loadedHistory, fingerprint) ?? null;
  }, [state.historyLoaded, state.loadedHistory, fingerprint]);

  const onChange = useCallback((document: ProjectDocument) => projectStore().update(projectId, document), [projectId]);
  // The history is written for the document the store holds once this change's edit reached it.
  const onHistoryChange = useCallback(
    (history: UndoHistory) =>
      queueMicrotask(() => {
        const store = projectStore();
        const project = store.getState().current;
        if (project?.id !== projectId) return;
        const fingerprint = fingerprintOf(project);
        if (fingerprint !== undefined) store.setPendingHistory(projectId, encodeHistory(history, fingerprint));
      }),
    [projectId],
  );
  const exit = useCallback(
    () =>
      onExitToProjects?.(() => {
        projectStore()
          .close()
          .catch((error: unknown) => console.warn('[projects] could not close the project', error));
      }),
    [onExitToProjects],
  );

  if (!initial || !current) return null;
  return (
    <TranscriptWorkspace
      initial={initial.document}
      projectId={projectId}
      projectName={current.name}
      onChange={onChange}
      restoredHistory={restoredHistory}
      onHistoryChange={onHistoryChange}
      onOpenAppSettings={() => openSettingsDialog('general')}
      onExitToProjects={onExitToProjects ? exit : undefined}
      editCommandsRef={commands}
      isNewProject={isNewProject}
    />
  );
}
