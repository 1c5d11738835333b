// The transcript menu's saves and copy: each file goes through the save dialog in the desktop
// application (a download in a browser) and ends with a notice naming where it went, or the reason
// nothing was saved.

import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import { save as saveDialog } from '../../core/dialog';
import { downloadBlob } from '../../core/download';
import { writeTextFile } from '../../core/fs';
import { isDesktop } from '../../core/platform';
import { useWorkspace } from './useWorkspace';
import { hasCaptionSource, plainTranscriptText, subtitleCues, transcriptFileName, transcriptJson } from './transcriptFiles';
import { subtitleFileText } from '../export/subtitleTrack';

export type SubtitleFormat = 'srt' | 'vtt';

export interface TranscriptFiles {
  downloadJson(): void;
  downloadPlainText(): void;
  copyPlainText(): void;
  exportSubtitles(format: SubtitleFormat): void;
  /** Saves a transcript text made for an AI chat, for replies too long to paste. */
  downloadForAi(text: string, extension: string): void;
}

interface TextFile {
  extension: string;
  filter: string;
  mime: string;
  text: string;
}

/** Where the text went: a path, "download" in a browser, or null when the user cancelled. */
async function saveText(name: string, file: TextFile): Promise<string | 'download' | null> {
  if (!isDesktop()) {
    downloadBlob(new Blob([file.text], { type: file.mime }), name);
    return 'download';
  }
  const path = await saveDialog({ defaultPath: name, filters: [{ name: file.filter, extensions: [file.extension.replace(/^\./, '')] }] });
  if (!path) return null;
  await writeTextFile(path, file.text);
  return path;
}

export function useTranscriptFiles(): TranscriptFiles {
  const { t } = useTranslation('editor');
  const { speechDocument, clips, liftedClips, headGapSec, sources, storylineWords, captions, projectName, notify, setError } = useWorkspace();

  const save = useCallback(
    (file: TextFile, notice: (target: string | null) => string) => {
      const name = transcriptFileName({ clips, sources }, projectName, file.extension);
      saveText(name, file).then(
        (target) => target && notify(notice(target === 'download' ? null : target)),
        (error: unknown) => setError(error instanceof Error ? error.message : String(error)),
      );
    },
    [clips, sources, projectName, notify, setError],
  );

  const words = speechDocument && speechDocument.transcript.words.length > 0 ? speechDocument : null;
  const downloadJson = useCallback(() => {
    if (!words) return setError(t('transcriptFiles.noTranscript'));
    save({ extension: '.transcript.json', filter: t('transcriptFiles.jsonFilter'), mime: 'application/json', text: transcriptJson(words) }, (target) =>
      target ? t('transcriptFiles.jsonSaved', { target }) : t('transcriptFiles.jsonDownloaded'),
    );
  }, [words, save, setError, t]);

  const downloadPlainText = useCallback(() => {
    if (!words) return setError(t('transcriptFiles.noTranscript'));
    save({ extension: '.txt', filter: t('transcriptFiles.textFilter'), mime: 'text/plain', text: plainTranscriptText(words) }, (target) =>
      target ? t('transcriptFiles.textSaved', { target }) : t('transcriptFiles.textDownloaded'),
    );
  }, [words, save, setError, t]);

  const copyPlainText = useCallback(() => {
    if (!words) return setError(t('transcriptFiles.noTranscript'));
    const failed = () => setError(t('transcriptFiles.copyFailed'));
    if (!navigator.clipboard) return failed();
    navigator.clipboard.writeText(plainTranscriptText(words)).then(() => notify(t('transcriptFiles.copied')), failed);
  }, [words, notify, setError, t]);

  const exportSubtitles = useCallback(
    (format: SubtitleFormat) => {
      if (!hasCaptionSource(captions, speechDocument)) return setError(t('transcriptFiles.noSubtitles'));
      const cues = subtitleCues({ clips, liftedClips, headGapSec, sources, ...storylineWords }, captions);
      const file: TextFile = {
        extension: `.${format}`,
        filter: t('transcriptFiles.subtitlesFilter', { label: format === 'srt' ? 'SRT' : 'WebVTT' }),
        mime: format === 'srt' ? 'application/x-subrip' : 'text/vtt',
        text: subtitleFileText(cues, format),
      };
      save(file, (target) => (target ? t('transcriptFiles.subtitlesSaved', { target }) : t('transcriptFiles.subtitlesDownloaded')));
    },
    [captions, speechDocument, clips, liftedClips, headGapSec, sources, storylineWords, save, setError, t],
  );

  const downloadForAi = useCallback(
    (text: string, extension: string) => {
      if (text.trim() === '') return setError(t('transcriptFiles.noTranscript'));
      save({ extension, filter: t('transcriptFiles.textFilter'), mime: 'text/plain', text }, (target) =>
        target ? t('transcriptFiles.textSaved', { target }) : t('transcriptFiles.textDownloaded'),
      );
    },
    [save, setError, t],
  );

  return { downloadJson, downloadPlainText, copyPlainText, exportSubtitles, downloadForAi };
}
