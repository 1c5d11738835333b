// A clip's "Captions" section: where the captions of its file come from (the transcript, one of the
// file's subtitle tracks or a subtitle file made for it, or none), for every clip of that file.

import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { lastComponent } from '../../project/model/paths';
import { ffmpegRunner } from '../../media/ffmpegRunner';
import { subtitleCodecKind } from '../../media/subtitleStreams';
import type { ProjectClip } from '../../project/model/clips';
import { decodeSubtitleBytes } from '../../project/model/subtitles';
import type { SubtitleStreamInfo } from '../../project/model/sourceInfo';
import { InspectorSection } from '../kit/fields/InspectorSection';
import type { Workspace } from '../workspace/useWorkspace';
import { SUBTITLE_FILE_MAX_BYTES, captionFileRows, captionSourceOf, defaultTextTrack, languageName, trackName, inAllTargets } from '../workspace/captions/captionsModel';
import { chooseSubtitleFile, entriesPatch, fileEntry, readTrackEntry, subtitleStreamsOf } from '../workspace/captions/captionTracks';

type Choice = 'transcript' | 'subtitles' | 'none';

function useStreams(ws: Workspace, sourceId: string | undefined): SubtitleStreamInfo[] {
  const source = sourceId ? ws.sources.find((s) => s.id === sourceId) : undefined;
  const [streams, setStreams] = useState<SubtitleStreamInfo[]>(source?.info.subtitleStreams ?? []);
  useEffect(() => {
    if (!source) return setStreams([]);
    let live = true;
    subtitleStreamsOf(source, ws.isDesktop ? ffmpegRunner : null).then((found) => live && setStreams(found));
    return () => {
      live = false;
    };
  }, [source, ws.isDesktop]);
  return streams;
}

export function ClipCaptionsSection({ ws, clip }: { ws: Workspace; clip: ProjectClip }) {
  const { t, i18n } = useTranslation('editor');
  const source = captionSourceOf(ws.sources, clip.sourceId);
  const streams = useStreams(ws, source?.id);
  const [pickedSubtitles, setPickedSubtitles] = useState(false);
  const [reading, setReading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    setPickedSubtitles(false);
    setError(null);
  }, [clip.id]);
  const { captions } = ws;
  const rows = useMemo(() => captionFileRows(captions, ws.sources, [...ws.clips, ...ws.liftedClips]), [captions, ws.sources, ws.clips, ws.liftedClips]);
  if (!source) return null;
  const entry = captions.videos?.[source.id];
  const choice: Choice = entry?.kind === 'none' ? 'none' : entry || pickedSubtitles ? 'subtitles' : 'transcript';
  const numbered = (n: number) => t('clipCaptions.trackNumber', { number: n });
  const label = (stream: SubtitleStreamInfo, position: number) => trackName(stream, position, i18n.language, numbered);
  const disabled = reading || ws.busy || ws.addingMedia || captions.imported !== undefined;

  const run = async (work: () => Promise<void>) => {
    setError(null);
    setReading(true);
    try {
      await work();
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    } finally {
      setReading(false);
    }
  };
  const loadTrack = (stream: SubtitleStreamInfo, all: readonly SubtitleStreamInfo[] = streams) =>
    run(async () => {
      const position = all.indexOf(stream);
      const loaded = await readTrackEntry(await ffmpegRunner(), source.sourcePath, stream, label(stream, position));
      ws.handleChangeCaptions(entriesPatch(ws.captions, { [source.id]: loaded }));
    });
  const choose = (next: Choice) => {
    setError(null);
    if (next === 'transcript') {
      setPickedSubtitles(false);
      ws.handleChangeCaptions(entriesPatch(captions, { [source.id]: undefined }));
    } else if (next === 'none') {
      setPickedSubtitles(false);
      ws.handleChangeCaptions(entriesPatch(captions, { [source.id]: { kind: 'none' } }));
    } else {
      setPickedSubtitles(true);
      if (!ws.isDesktop || (entry && entry.kind !== 'none')) return;
      // The file's streams may still be being probed: the choice waits for them.
      void subtitleStreamsOf(source, ffmpegRunner).then((found) => {
        const track = defaultTextTrack(found);
        if (track) void loadTrack(track, found);
      });
    }
  };
  const importFile = () => {
    if (!ws.isDesktop) return input.current?.click();
    void run(async () => {
      const picked = await chooseSubtitleFile(t('clipCaptions.filter'));
      if (picked) ws.handleChangeCaptions(entriesPatch(ws.captions, { [source.id]: fileEntry(picked.text, picked.name, picked.bytes) }));
    });
  };
  const browserFile = (file: File) =>
    run(async () => {
      // The size is refused before the text is read.
      const text = file.size > SUBTITLE_FILE_MAX_BYTES ? '' : decodeSubtitleBytes(new Uint8Array(await file.arrayBuffer()));
      const loaded = fileEntry(text, file.name, file.size);
      ws.handleChangeCaptions(entriesPatch(ws.captions, { [source.id]: loaded }));
    });

  const loadedStream = entry?.kind === 'track' ? streams.find((s) => s.index === entry.streamIndex) : undefined;
  const targets = loadedStream && !captions.imported ? inAllTargets(captions, { sourceId: source.id, language: loadedStream.language }, rows) : [];
  const useInAll = () =>
    run(async () => {
      const runner = await ffmpegRunner();
      const entries: Record<string, Awaited<ReturnType<typeof readTrackEntry>>> = {};
      for (const target of targets) {
        const all = target.source.info.subtitleStreams ?? [];
        entries[target.source.id] = await readTrackEntry(runner, target.source.sourcePath, target.stream, label(target.stream, all.indexOf(target.stream)));
      }
      ws.handleChangeCaptions(entriesPatch(ws.captions, entries));
    });

  const note = captions.imported
    ? 'imported'
    : choice === 'subtitles' && !entry
      ? null
      : entry?.kind === 'none'
        ? 'none'
        : entry?.kind === 'track'
          ? 'track'
          : entry?.kind === 'file'
            ? 'file'
            : (ws.speechDocument?.words.length ?? 0) > 0
              ? 'transcript'
              : 'transcribe';
  const name = lastComponent(source.sourcePath);
  return (
    <InspectorSection label={t('clipCaptions.title')} usageId="captions" settingsDisabled={disabled}>
      <div className="inspectorField" role="group" aria-label={t('clipCaptions.from')} data-clip-captions-choice>
        <span>{t('clipCaptions.from')}</span>
        {(['transcript', 'subtitles', 'none'] as const).map((option) => (
          <button key={option} type="button" className="lq-ghost-button" data-choice={option} aria-pressed={choice === option} onClick={() => choose(option)}>
            {t(`clipCaptions.choices.${option}`)}
          </button>
        ))}
      </div>
      {choice === 'subtitles' && streams.length > 0 && (
        <label className="inspectorField">
          <span>{t('clipCaptions.track')}</span>
          <select
            data-clip-captions-track
            value={loadedStream ? String(loadedStream.index) : ''}
            onChange={(event) => {
              const stream = streams.find((s) => String(s.index) === event.currentTarget.value);
              if (stream) void loadTrack(stream);
            }}
          >
            {!loadedStream && (
              <option value="" disabled>
                {t('clipCaptions.chooseTrack')}
              </option>
            )}
            {streams.map((stream, position) => {
              const kind = subtitleCodecKind(stream.codec);
              const base = label(stream, position);
              const text = kind === 'picture' ? t('clipCaptions.picture', { name: base }) : kind === 'unsupported' ? t('clipCaptions.unsupported', { name: base }) : stream.default ? t('clipCaptions.default', { name: base }) : base;
              return (
                <option key={stream.index} value={String(stream.index)} disabled={kind !== 'text' || !ws.isDesktop}>
                  {text}
                </option>
              );
            })}
          </select>
        </label>
      )}
      {choice === 'subtitles' && (
        <>
          <button type="button" className="lq-ghost-button" data-clip-captions-import onClick={importFile}>
            {t(entry?.kind === 'file' ? 'clipCaptions.replaceFile' : 'clipCaptions.importFile')}
          </button>
          <input
            ref={input}
            type="file"
            accept=".srt,.vtt,.sbv"
            hidden
            onChange={(event) => {
              const file = event.currentTarget.files?.[0];
              event.currentTarget.value = '';
              if (file) void browserFile(file);
            }}
          />
          {streams.length === 0 && entry?.kind !== 'file' && <p className="inspectorNote">{t('clipCaptions.noTracks')}</p>}
        </>
      )}
      {targets.length > 0 && (
        <button type="button" className="lq-ghost-button" data-clip-captions-all onClick={useInAll}>
          {t('clipCaptions.useInAll', { language: loadedStream?.language ? languageName(loadedStream.language, i18n.language) : '', count: targets.length + 1 })}
        </button>
      )}
      {reading && <p className="inspectorNote" role="status">{t('clipCaptions.reading')}</p>}
      {error && <p className="inspectorNote" role="alert">{error}</p>}
      {note && <p className="inspectorNote" data-clip-captions-note={note}>{t(`clipCaptions.notes.${note}`)}</p>}
      <p className="inspectorNote">{t('clipCaptions.appliesTo', { name })}</p>
    </InspectorSection>
  );
}
