// Export Frame: where still frames are saved (desktop) and their format.

import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { isDesktop } from '../../core';
import { open } from '../../core/dialog';
import { frameFolderPrefs, frameFormatPrefs } from '../../prefs/preferences';

export function FramesSection() {
  const { t } = useTranslation('settings');
  const [folder, setFolder] = frameFolderPrefs.usePrefs();
  const [format, setFormat] = frameFormatPrefs.usePrefs();
  const [error, setError] = useState<string | null>(null);
  const desktop = isDesktop();

  const choose = async () => {
    setError(null);
    try {
      const picked = await open({ directory: true, defaultPath: folder || undefined });
      if (typeof picked === 'string') setFolder(picked);
    } catch (failure) {
      setError(t('frames.pickFolderError', { error: String(failure) }));
    }
  };

  return (
    <>
      <h3>{t('groups.captures')}</h3>
      <div className="lq-setting">
        <span className="lq-setting-label">{t('frames.location')}</span>
        {desktop ? (
          <>
            <p className="lq-folder">{folder || t('frames.notSet')}</p>
            <button type="button" onClick={() => void choose()}>
              {folder ? t('frames.changeFolder') : t('frames.chooseFolder')}
            </button>
          </>
        ) : (
          <p className="lq-hint">{t('frames.browserDownload')}</p>
        )}
        {error && (
          <p className="lq-danger-text" role="alert">
            {error}
          </p>
        )}
      </div>
      <div className="lq-setting">
        <label className="lq-setting-label" htmlFor="lq-frame-format">
          {t('frames.format')}
        </label>
        <select id="lq-frame-format" value={format} onChange={(event) => setFormat(event.target.value)}>
          <option value="png">{t('frames.png')}</option>
          <option value="jpg">{t('frames.jpg')}</option>
        </select>
      </div>
    </>
  );
}
