// Which address each source plays from: a whole playable copy made since the page loaded, a stored
// copy that matches the source's current identity, the original file when the browser engine can
// show it, or on-demand sections for a video file it cannot show. A source whose sections fail, or
// whose playback fails in a way a copy cures, gets a whole copy; so does limited-range BT.709 video
// where the engine draws it in wrong colours. A picture with alpha gets neither copies nor sections,
// which would make it opaque. Registrations and builds live while the preview is mounted.

import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from 'react';
import { isDesktop } from '../../core/index';
import * as fs from '../../core/fs';
import { ffmpegRunner } from '../../media/ffmpegRunner';
import { averageKeyframeInterval, keyframeProbeArgs } from '../../media/probe';
import { hasStoredCopy, needsConversion, needsPlayableCopy, previewKind } from '../../media/mediaSources';
import { mediaAddress } from '../../project/store/files';
import type { ProjectSource } from '../../project/model/sources';
import { drawsLimitedBt709Off, limitedBt709 } from './engineColours';
import { cachedCopy, fullProxyQueue } from './fullProxies';
import { onDemandSupported, registerOnDemand } from './onDemandPlayback';
import { ProxyGate } from './proxyGate';
import { ProxyManager, proxyAfterError, type ProxyNotice, type Wanted } from './proxyManager';
import { copyShowsPicture } from './proxyRecipes';
import { SlowSeeking, type SourceRange } from './slowSeeking';
import { SectionJobs } from './proxySections';
import type { PlaybackErrorKind } from './usePlaybackEngine';

/** The address the pages read a file at, or null when it cannot be given one. */
export function addressOf(path: string): string | null {
  try {
    return mediaAddress(path);
  } catch {
    console.debug('[preview] mediaUrl failed for candidate, trying next');
    return null;
  }
}

/** The address of a source that plays without sections. */
export function directUrl(source: ProjectSource): string | null {
  if (hasStoredCopy(source)) {
    const proxy = addressOf(source.proxyPath);
    if (proxy) return proxy;
  }
  if (needsConversion(source.info) || source.info.audioStreamOnly) return null;
  return addressOf(source.sourcePath);
}

/**
 * Whether a source needs a playable copy that it does not have stored; `offColours`: the engine
 * draws limited-range BT.709 video in wrong colours.
 */
const wantsCopy = (source: ProjectSource, offColours = false) =>
  copyShowsPicture(source) && (needsPlayableCopy(source) || (offColours && limitedBt709(source.info))) && !hasStoredCopy(source);

/** Whether a source plays through on-demand sections. */
export const servedOnDemand = (source: ProjectSource, offColours = false) => previewKind(source) === 'video' && wantsCopy(source, offColours);

export interface PlayableProgress {
  /** Copies being made and sections being waited for. */
  count: number;
  fraction: number;
}

export interface PlayableInput {
  sources: readonly ProjectSource[];
  /** What the timeline plays of each source (source seconds): only these get copies and sections. */
  timelineRanges: ReadonlyMap<string, readonly SourceRange[]>;
  /** What the user is told about copies; a preview without it says nothing. */
  onNotice?: (notice: ProxyNotice, source: ProjectSource) => void;
  /** The main preview watches the project's first video for slow seeking. */
  gate?: {
    /** The edit has stretches that playback jumps over. */
    pendingGaps: boolean;
    /** The editor keeps this copy as the source's proxy. */
    switchProxy(source: ProjectSource, path: string): void;
  };
}

/** Copies being made, sections being waited for and sources being prepared, with their mean share done. */
function preparing(manager: ProxyManager, gate: ProxyGate, slow: SlowSeeking, pending: ReadonlyMap<string, number>): PlayableProgress {
  const waiting = [...pending.values()].reduce((sum, n) => sum + n, 0);
  const copies = manager.progress();
  const own = gate.building;
  const prepared = slow.progress();
  const count = copies.count + (own ? 1 : 0) + prepared.count;
  const done = copies.fraction * copies.count + (own?.fraction ?? 0) + prepared.shares;
  return { count: count + waiting, fraction: waiting > 0 || count === 0 ? 0 : done / count };
}

/** Whether the engine draws the sources' limited-range BT.709 video off; asked once such a source is there. */
function useOffColours(desktop: boolean, sources: readonly ProjectSource[]): boolean {
  const [off, setOff] = useState(false);
  const asked = desktop && sources.some((s) => previewKind(s) === 'video' && limitedBt709(s.info));
  useEffect(() => {
    if (!asked) return;
    let live = true;
    void drawsLimitedBt709Off().then((answer) => live && setOff(answer));
    return () => {
      live = false;
    };
  }, [asked]);
  return off;
}

export function usePlayableSources({ sources, timelineRanges, onNotice, gate }: PlayableInput) {
  const byId = useMemo(() => new Map(sources.map((s) => [s.id, s])), [sources]);
  const jobs = useMemo(() => new SectionJobs(ffmpegRunner), []);
  const registered = useRef(new Map<string, { source: ProjectSource; url: string; dispose(): void }>());
  /** Sources whose sections failed: they play from a whole copy while the page stays open. */
  const sectionsFailed = useRef(new Set<string>());
  /** Video whose playback failed in a way sections cure. */
  const playbackFailed = useRef(new Set<string>());
  const pending = useRef(new Map<string, number>());
  const [urlVersion, addressesChanged] = useReducer((n: number) => n + 1, 0);
  const [, progressed] = useReducer((n: number) => n + 1, 0);
  const notice = useRef(onNotice);
  notice.current = onNotice;
  const desktop = useMemo(() => isDesktop(), []);
  const offColours = useOffColours(desktop, sources);
  const manager = useMemo(
    () =>
      new ProxyManager({
        acquire: (request, onProgress) => fullProxyQueue.acquire(request, onProgress),
        exists: fs.exists,
        cached: cachedCopy,
        notify: (said, source) => notice.current?.(said, source),
        changed: addressesChanged,
        progressed,
        desktop,
      }),
    [desktop],
  );

  const slow = useMemo(() => new SlowSeeking({ jobs, changed: addressesChanged, progressed }), [jobs]);
  const latestGate = useRef(gate);
  latestGate.current = gate;
  const proxyGate = useMemo(
    () =>
      new ProxyGate({
        onDemand: onDemandSupported(),
        cachedCopy: (source) => cachedCopy(source, 'video'),
        keyframeSpacing: async (source) =>
          averageKeyframeInterval(await (await ffmpegRunner()).probe(keyframeProbeArgs(source.sourcePath, source.info.videoStreamIndex))),
        buildCopy: (source, onProgress) => fullProxyQueue.acquire({ source, kind: 'video' }, onProgress),
        switchTo: (source, path) => latestGate.current?.switchProxy(source, path),
        listSlowSeeking: (source) => {
          slow.list(source.id);
          progressed();
        },
        progressed,
      }),
    [slow],
  );
  const first = sources[0];
  const gated = gate !== undefined && desktop;
  useEffect(() => {
    if (gated && first) proxyGate.open(first);
  }, [gated, first, proxyGate]);
  useEffect(() => proxyGate.pendingGaps(gate?.pendingGaps === true), [proxyGate, gate?.pendingGaps]);
  useEffect(
    () => () => {
      proxyGate.dispose();
      slow.dispose();
    },
    [proxyGate, slow],
  );
  useEffect(() => slow.sync(byId, timelineRanges));

  const sections = useCallback(
    (source: ProjectSource) =>
      desktop &&
      onDemandSupported() &&
      copyShowsPicture(source) &&
      !sectionsFailed.current.has(source.id) &&
      (servedOnDemand(source, offColours) || playbackFailed.current.has(source.id) || slow.servable(source.id)),
    [desktop, slow, offColours],
  );

  // The timeline's sources that want a whole copy, or a finished one in place of their sections.
  const wanted: Wanted[] = [];
  for (const id of timelineRanges.keys()) {
    const source = byId.get(id);
    if (!source) continue;
    if (sections(source)) wanted.push({ source, lookupOnly: true });
    else if (wantsCopy(source, offColours) || manager.failedPlayback.has(id) || sectionsFailed.current.has(id)) wanted.push({ source, lookupOnly: false });
  }
  const wantedKey = wanted.map((w) => `${w.source.id}:${w.lookupOnly ? 's' : 'c'}`).join('|');
  const latestWanted = useRef(wanted);
  latestWanted.current = wanted;
  useEffect(() => manager.sync(latestWanted.current), [manager, wantedKey, byId]);
  useEffect(() => () => manager.dispose(), [manager]);

  useEffect(() => {
    // A changed or removed source gives up its registration.
    for (const [id, entry] of registered.current) {
      if (byId.get(id) !== entry.source) {
        entry.dispose();
        registered.current.delete(id);
        pending.current.delete(id);
      }
    }
  }, [byId]);

  useEffect(
    () => () => {
      for (const entry of registered.current.values()) entry.dispose();
      registered.current.clear();
      pending.current.clear();
    },
    [],
  );

  const dropRegistration = (id: string) => {
    registered.current.get(id)?.dispose();
    registered.current.delete(id);
    pending.current.delete(id);
  };

  /** A finished copy, a stored one or the original: what plays without sections. */
  const copyUrlFor = useCallback(
    (id: string): string | null => {
      const source = byId.get(id);
      if (!source) return null;
      const ready = manager.readyPath(id);
      return (ready && addressOf(ready)) ?? directUrl(source);
    },
    // The manager's copies change with the address version.
    [byId, manager, urlVersion],
  );

  const urlFor = useCallback(
    (id: string): string | null => {
      const source = byId.get(id);
      if (!source) return null;
      const ready = manager.readyPath(id);
      if (ready) {
        dropRegistration(id);
        return addressOf(ready) ?? directUrl(source);
      }
      if (sections(source)) {
        const known = registered.current.get(id);
        if (known && known.source === source) return known.url;
        const registration = registerOnDemand(
          source,
          jobs,
          (details) => {
            console.warn('[preview] on-demand playback failed; falling back to full proxy', details);
            sectionsFailed.current.add(id);
            dropRegistration(id);
            addressesChanged();
          },
          (count) => {
            pending.current.set(id, count);
            progressed();
          },
        );
        registered.current.set(id, { source, ...registration });
        return registration.url;
      }
      return directUrl(source);
    },
    [byId, jobs, manager, sections, urlVersion],
  );

  const handleSourceError = useCallback(
    (id: string, error: PlaybackErrorKind | null) => {
      const source = byId.get(id);
      if (!source) return;
      const video = previewKind(source) === 'video';
      if (registered.current.has(id) && proxyAfterError(error, 'video')) {
        // The sections themselves do not play: a whole copy it is.
        sectionsFailed.current.add(id);
        dropRegistration(id);
      } else if (desktop && video && onDemandSupported() && copyShowsPicture(source) && !sectionsFailed.current.has(id) && proxyAfterError(error, 'video') && !manager.readyPath(id)) {
        playbackFailed.current.add(id);
        addressesChanged();
        return;
      }
      manager.handleError(source, error);
    },
    [byId, desktop, manager],
  );

  const isImage = useCallback((id: string) => byId.get(id)?.info.isImage === true, [byId]);
  const onSeekMeasured = useCallback((seconds: number) => proxyGate.seekMeasured(seconds), [proxyGate]);
  return { urlFor, copyUrlFor, isImage, handleSourceError, onSeekMeasured, progress: preparing(manager, proxyGate, slow, pending.current) };
}
