// The editor as the main window's frame shows it: the open project's document and stored undo
// history from the project store, every committed edit and history change handed back to it.
// The page is shown only once the store holds the project.

import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { UndoHistory } from '../project/model/history';
import type { ProjectDocument } from '../project/model/document';
import { projectStore, useProjectStoreState } from '../shell/useProjectStore';
import { openSettingsDialog } from '../shell/appDialogs';
import { publishEditCommands } from '../shell/editorMenus';
import type { EditorProps } from '../shell/slots';
import { ExportDialog } from './export/ExportDialog';
import { feedExportMini } from './export/exportMiniFeed';
import { showProjectExports, useExportSession } from './export/exportSession';
import { menuCommandsRef } from './menuCommands';
import { TranscriptWorkspace } from './TranscriptWorkspace';

// One function for every render, so that the frame's settings stay the same from one to the next.
const openAppSettings = () => openSettingsDialog('general');

// Every edit the page reports changes the store's copy, which renders this frame again; the page
// itself renders only when one of its own inputs changed, not a second time for its own edit.
const Workspace = memo(TranscriptWorkspace);

export default function EditorHost({ projectId, isNewProject, onExitToProjects }: EditorProps) {
  const state = useProjectStoreState();
  const current = state.current?.id === projectId ? state.current : null;
  // The document as the store opened it, read once: later edits change the store's copy.
  const [initial, setInitial] = useState<ProjectDocument | null>(null);
  if (current && initial === null) setInitial(current.transcript);
  // The menu's Undo and Redo follow the commands the page writes here.
  const [commands] = useState(() => menuCommandsRef(publishEditCommands));

  const exportDialogOpen = useExportSession().dialogOpen;
  useEffect(() => showProjectExports(projectId), [projectId]);
  const { t: exportText } = useTranslation('export');
  useEffect(() => feedExportMini(exportText), [exportText]);
  const restoredHistory = state.historyLoaded ? state.loadedHistory : undefined;

  // The page's first document is its reading of the file as opened, not an edit.
  const readingHanded = useRef<string | null>(null);
  const onChange = useCallback(
    (document: () => ProjectDocument) => {
      if (readingHanded.current === projectId) return projectStore().updateLater(projectId, document);
      readingHanded.current = projectId;
      projectStore().adoptReading(projectId, document());
    },
    [projectId],
  );
  const onHistoryChange = useCallback(
    (history: UndoHistory) => projectStore().updateHistory(projectId, history),
    [projectId],
  );
  // The frame hands a new exit on each of its renders; the page keeps one, which asks the latest.
  const exitToProjects = useRef(onExitToProjects);
  useLayoutEffect(() => {
    exitToProjects.current = onExitToProjects;
  });
  const exit = useCallback(
    () =>
      exitToProjects.current?.(() => {
        projectStore()
          .close()
          .catch((error: unknown) => console.warn('[projects] could not close the project', error));
      }),
    [],
  );

  if (!initial || !current) return null;
  return (
    <>
      <Workspace
        initial={initial}
        projectId={projectId}
        projectName={current.name}
        onChange={onChange}
        restoredHistory={restoredHistory}
        onHistoryChange={onHistoryChange}
        onOpenAppSettings={openAppSettings}
        onExitToProjects={onExitToProjects ? exit : undefined}
        editCommandsRef={commands}
        isNewProject={isNewProject}
      />
      {exportDialogOpen && (
        <ExportDialog document={current.transcript} projectName={current.name} onOutput={(output) => commands.current?.keepOutput(output)} />
      )}
    </>
  );
}
