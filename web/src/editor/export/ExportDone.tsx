// The finished export's file: where it is, with "Open folder" and "Copy path". When the folder
// cannot be opened the path goes to the clipboard instead, so the user can still find the file.

import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { writeClipboardText } from '../../core/clipboard';
import { revealItemInDir } from '../../core/opener';

const COPY_NOTE_MS = 2000;

type CopyNote = 'copied' | 'copyFailed' | null;
type OpenNote = 'openFailedCopied' | 'openFailed' | null;

export function ExportDonePath({ path }: { path: string }) {
  const { t } = useTranslation('export');
  const [copyNote, setCopyNote] = useState<CopyNote>(null);
  const [openNote, setOpenNote] = useState<OpenNote>(null);
  useEffect(() => {
    if (copyNote === null) return;
    const timer = setTimeout(() => setCopyNote(null), COPY_NOTE_MS);
    return () => clearTimeout(timer);
  }, [copyNote]);

  const copied = () =>
    writeClipboardText(path).then(
      () => true,
      (error: unknown) => {
        console.warn('[export] the path could not be copied', error);
        return false;
      },
    );
  const copy = async () => setCopyNote((await copied()) ? 'copied' : 'copyFailed');
  const open = async () => {
    setOpenNote(null);
    try {
      await revealItemInDir(path);
    } catch (error) {
      console.warn('[export] the folder could not be opened', error);
      setOpenNote((await copied()) ? 'openFailedCopied' : 'openFailed');
    }
  };

  return (
    <>
      <button type="button" className="lq-export-open-folder" onClick={() => void open()}>
        {t('done.openFolder')}
      </button>
      {openNote && (
        <p role="alert" className="lq-export-open-note">
          {t(`done.${openNote}`)}
        </p>
      )}
      <p className="lq-export-done-path">
        <span className="lq-export-path">{path}</span>
        <button type="button" className="lq-export-copy-path" onClick={() => void copy()}>
          {t('done.copyPath')}
        </button>
        {copyNote && (
          <span role="status" className="lq-export-copy-note">
            {t(`done.${copyNote}`)}
          </span>
        )}
      </p>
    </>
  );
}
