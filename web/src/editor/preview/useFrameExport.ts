// The editor's frame export: captures the preview at the playhead, saves it into the remembered
// folder (or where the save dialog says), adds the file to the project's media and remembers the
// folder and format.

import { useCallback, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { save as saveDialog } from '../../core/dialog';
import { downloadBlob } from '../../core/download';
import { exists, open, writeFile } from '../../core/fs';
import { join } from '../../core/path';
import { isDesktop } from '../../core/platform';
import { frameFolderPrefs, frameFormatPrefs } from '../../prefs/preferences';
import { recordUsage } from '../../shell/usage';
import { useWorkspace } from '../workspace/useWorkspace';
import { candidateNames, captureFrame, frameFileName, formatOfName, type FrameFormat } from '../playback/frameCapture';

/** Writes the bytes under the first free name in the folder; never replaces a file. */
export async function saveFrameInto(folder: string, fileName: string, bytes: Uint8Array): Promise<string> {
  for (const name of candidateNames(fileName)) {
    const path = await join(folder, name);
    if (await exists(path)) continue;
    let handle;
    try {
      handle = await open(path, { write: true, createNew: true });
    } catch (error) {
      // Another writer took the name between the look and the open.
      if (await exists(path)) continue;
      throw error;
    }
    try {
      await handle.write(bytes);
    } finally {
      await handle.close();
    }
    return path;
  }
  throw new Error(`No free file name for ${fileName} in ${folder}.`);
}

const folderOf = (path: string) => path.slice(0, Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')));
const bytesOf = async (blob: Blob) => new Uint8Array(await blob.arrayBuffer());

export interface FrameExport {
  available: boolean;
  title: string;
  exportFrame(askFolder: boolean): void;
}

export function useFrameExport({ viewport, time }: { viewport: RefObject<HTMLElement | null>; time: number }): FrameExport {
  const { t } = useTranslation('editor');
  const workspace = useWorkspace();
  const { clips, liftedClips, busy, projectName, setError, notify, mediaCommands, output } = workspace;
  // The saved picture has the project's frame size, not the size the preview happens to show.
  const frameWidth = output.width;
  const frameHeight = output.height;
  const [format, setFormat] = frameFormatPrefs.usePrefs();
  const [folder, setFolder] = frameFolderPrefs.usePrefs();
  const label = format.toUpperCase();
  // Clips on the tracks above and below give a picture without the main track.
  const hasClips = clips.length + liftedClips.length > 0;
  const available = hasClips && !busy;
  const title =
    !hasClips
      ? t('preview.frameNoClips')
      : busy
        ? t('preview.frameBusy')
        : folder
          ? t('preview.frameTitleFolder', { format: label, folder })
          : t('preview.frameTitle', { format: label });

  const run = useCallback(
    async (askFolder: boolean) => {
      let chosen: FrameFormat = format as FrameFormat;
      const size = { width: frameWidth, height: frameHeight };
      let blob = await captureFrame(viewport.current, chosen, size);
      if (!blob) {
        setError(t('preview.noFrame'));
        return;
      }
      const name = frameFileName(projectName, time, chosen);
      if (!isDesktop()) {
        downloadBlob(blob, name);
        recordUsage('frame_export', { item: chosen });
        return;
      }
      let path: string | null = null;
      let direct = false;
      if (folder && !askFolder) {
        try {
          path = await saveFrameInto(folder, name, await bytesOf(blob));
          direct = true;
        } catch (error) {
          console.debug('[frame] direct save failed, asking again', error);
          setFolder('');
        }
      }
      if (!path) {
        const filters = [
          { name: t('preview.pngImage'), extensions: ['png'] },
          { name: t('preview.jpegImage'), extensions: ['jpg', 'jpeg'] },
        ];
        if (chosen === 'jpg') filters.reverse();
        const picked = await saveDialog({ defaultPath: folder ? await join(folder, name) : name, filters });
        if (!picked) return;
        const asked = formatOfName(picked);
        path = asked ? picked : `${picked}.${chosen}`;
        if (asked && asked !== chosen) {
          chosen = asked;
          blob = await captureFrame(viewport.current, chosen, size);
          if (!blob) {
            setError(t('preview.noFrame'));
            return;
          }
        }
        // The dialog has asked the user before naming a file that exists.
        await writeFile(path, await bytesOf(blob));
      }
      recordUsage('frame_export', { item: chosen });
      await mediaCommands.importMediaPaths([path]);
      setFolder(folderOf(path));
      setFormat(chosen);
      if (direct) notify(t('preview.frameSaved', { path }));
    },
    [format, folder, projectName, time, viewport, t, setError, notify, setFolder, setFormat, mediaCommands, frameWidth, frameHeight],
  );

  const exportFrame = useCallback(
    (askFolder: boolean) => {
      run(askFolder).catch((error: unknown) =>
        setError(t('preview.frameFailed', { error: error instanceof Error ? error.message : String(error) })),
      );
    },
    [run, setError, t],
  );

  return { available, title, exportFrame };
}
