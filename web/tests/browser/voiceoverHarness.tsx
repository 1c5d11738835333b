// The in-page audio recording dialog over the editor's voiceover target, for a test in a real
// browser: a storyline of one minute-long clip with the playhead at `playheadSec`, media added as
// the editor adds files (a source of the file's duration), and what the target did kept in
// `window.__voiceover` for the test to read.

import { useEffect, useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { I18nextProvider } from 'react-i18next';
import { ensureNamespaces, i18n, initializeLocalization, whenLocalizationReady } from '../../src/i18n/localization';
import type { LiftedClip, ProjectClip } from '../../src/project/model/clips';
import type { ProjectSource } from '../../src/project/model/sources';
import { BrowserAudioDialog } from '../../src/recording/browser/BrowserAudioDialog';
import { createPlayheadStore } from '../../src/editor/workspace/playheadStore';
import { useVoiceoverTarget } from '../../src/editor/workspace/useVoiceoverTarget';

interface Seen {
  files: { name: string; type: string; size: number; duration: number }[];
  lifted: LiftedClip[];
  notices: string[];
  errors: string[];
  saved: number;
  closed: number;
}

const seen: Seen = { files: [], lifted: [], notices: [], errors: [], saved: 0, closed: 0 };
(window as unknown as { __voiceover: Seen }).__voiceover = seen;

const story: ProjectClip = { id: 'c1', sourceId: 's1', in: 0, out: 60, transcript: null, mask: null, trimmedGaps: [] };

function Editor({ playheadSec }: { playheadSec: number }) {
  const playhead = useRef(createPlayheadStore(playheadSec)).current;
  const tip = useRef<{ clips: ProjectClip[]; liftedClips: LiftedClip[]; headGapSec: number }>({ clips: [story], liftedClips: [], headGapSec: 0 });
  const [sources, setSources] = useState<ProjectSource[]>([]);
  const [ready, setReady] = useState(false);
  useVoiceoverTarget({
    playhead,
    tip,
    sources,
    applyClips: (edit) => {
      tip.current = { ...tip.current, clips: [...edit.clips], liftedClips: [...(edit.lifted ?? [])] };
      seen.lifted = [...(edit.lifted ?? [])];
    },
    canvas: () => ({ width: 1920, height: 1080 }),
    setClipSelection: () => undefined,
    importMediaPaths: () => Promise.reject(new Error('No files from paths in a browser.')),
    notify: (text) => seen.notices.push(text),
    showError: (text) => seen.errors.push(text),
    addedText: 'Added the recordings.',
    browser: {
      busy: () => false,
      adding: () => false,
      addFiles: async (files, options) => {
        const made = files.map((file, i): ProjectSource => {
          const duration = options.fallbackDuration ?? 0;
          seen.files.push({ name: file.name, type: file.type, size: file.size, duration });
          return { id: `take-${seen.files.length}-${i}`, sourcePath: file.name, proxyPath: '', info: { duration } as ProjectSource['info'] };
        });
        options.onAdded?.(made);
        setSources((now) => [...now, ...made]);
        return made.map((s) => s.id);
      },
      insertFirstClip: () => false,
      texts: {
        busy: 'Busy.',
        adding: 'Adding.',
        noDuration: 'No duration.',
        addedToTimeline: 'Added to the timeline.',
        cannotAdd: 'Cannot add.',
        addedTo: (track) => `Added the take to audio track ${track}.`,
      },
    },
  });
  // The dialog looks the target up as it opens, so it opens once the editor has registered it.
  useEffect(() => setReady(true), []);
  if (!ready) return null;
  return (
    <BrowserAudioDialog
      onSaved={() => {
        seen.saved += 1;
      }}
      onClose={() => {
        seen.closed += 1;
      }}
    />
  );
}

/** Shows the dialog over the editor; resolves once its texts are loaded. */
export async function mountVoiceover(playheadSec: number): Promise<void> {
  initializeLocalization(['recorder']);
  await whenLocalizationReady();
  await ensureNamespaces(['recorder']);
  const element = document.createElement('div');
  document.body.append(element);
  createRoot(element).render(
    <I18nextProvider i18n={i18n}>
      <Editor playheadSec={playheadSec} />
    </I18nextProvider>,
  );
}
