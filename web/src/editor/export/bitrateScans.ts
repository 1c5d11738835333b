// Per-second bitrate profiles of the footage, measured from its packets while the export dialog is
// open: a source whose bitrate swings (a static talk with bursts of motion) needs a higher limit
// than its average says, and one that stays low needs less than its resolution suggests. Each
// source is scanned once while the page lives; the export reads only scans that have finished.

import { useEffect, useState } from 'react';
import type { ProjectDocument } from '../../project/model/document';
import type { ProjectSource } from '../../project/model/sources';
import type { FfmpegRunner } from '../../media/ffmpegRunner';
import { meanBitrate, packetScanArguments, parsePacketScan, peakBitrate, videoReadRanges, type BitrateProfile, type ReadRange } from '../render/exportEstimates';
import { documentFootageSummary } from '../render/exportCommand';
import type { PresetInputs } from '../render/exportPresets';

const SCANS_AT_ONCE = 4;

type Scan = { settled: false; done: Promise<void> } | { settled: true; profile?: BitrateProfile };
const scans = new Map<string, Scan>();

const keyOf = (source: ProjectSource) => `${source.sourcePath}|${source.info.sizeBytes ?? ''}|${source.info.duration}`;
const scannable = (source: ProjectSource) => source.info.hasVideo && !source.info.isImage && source.info.duration > 0;

async function scanOne(runner: FfmpegRunner, source: ProjectSource): Promise<BitrateProfile | undefined> {
  const tag = Math.random().toString(36).slice(2, 8).padEnd(6, '0');
  let scratch: string | undefined;
  try {
    scratch = `${await runner.ensureWorkDir()}/bitrate-scan-${tag}.csv`;
    const stream = source.info.videoStreamIndex !== undefined ? String(source.info.videoStreamIndex) : undefined;
    await runner.probe(packetScanArguments(source.sourcePath, scratch, stream));
    const profile = parsePacketScan(new TextDecoder().decode(await runner.readFile(scratch)), source.info.duration);
    if (!profile) console.warn('[export] a source scan was incomplete; using the safety limit');
    return profile;
  } catch (error) {
    console.warn('[export] could not scan a source; using the safety limit', error);
    return undefined;
  } finally {
    if (scratch) await runner.removeFile(scratch).catch(() => undefined);
  }
}

/** Scans the video sources not scanned yet, 4 at a time; resolves when every one of them is done. */
export async function scanSources(runner: FfmpegRunner, sources: readonly ProjectSource[]): Promise<void> {
  const queue: { source: ProjectSource; settle: (profile: BitrateProfile | undefined) => void }[] = [];
  const waiting: Promise<void>[] = [];
  for (const source of sources.filter(scannable)) {
    const key = keyOf(source);
    const known = scans.get(key);
    if (known) {
      if (!known.settled) waiting.push(known.done);
      continue;
    }
    let finish!: () => void;
    const done = new Promise<void>((resolve) => (finish = resolve));
    scans.set(key, { settled: false, done });
    waiting.push(done);
    queue.push({
      source,
      settle: (profile) => {
        scans.set(key, profile ? { settled: true, profile } : { settled: true });
        finish();
      },
    });
  }
  const worker = async () => {
    for (let next = queue.shift(); next; next = queue.shift()) next.settle(await scanOne(runner, next.source));
  };
  await Promise.all([...Array.from({ length: Math.min(SCANS_AT_ONCE, queue.length) }, worker), ...waiting]);
}

/** The profile of a source whose scan has finished. */
function profileOf(source: ProjectSource): BitrateProfile | undefined {
  const scan = scans.get(keyOf(source));
  return scan?.settled ? scan.profile : undefined;
}

/**
 * What the finished scans measured for an export: each scanned source's mean over the ranges the
 * export reads, and the peak: the highest rate-adjusted peak of the storyline pictures plus the
 * highest of the pictures drawn over them. Nothing when no used source has a profile.
 */
export function measuredRates(document: ProjectDocument): PresetInputs['measured'] | undefined {
  const ranges = videoReadRanges(documentFootageSummary(document));
  const bySource = new Map<string, ReadRange[]>();
  for (const range of ranges) bySource.set(range.sourceId, [...(bySource.get(range.sourceId) ?? []), range]);
  const means: Record<string, number> = {};
  let storylinePeak = 0;
  let overlayPeak = 0;
  for (const [id, read] of bySource) {
    const source = document.sources.find((s) => s.id === id);
    const profile = source ? profileOf(source) : undefined;
    if (!profile) continue;
    const mean = meanBitrate(profile, read);
    if (mean !== undefined) means[id] = mean;
    for (const range of read) {
      const peak = (peakBitrate(profile, [range]) ?? 0) * range.rate;
      if (range.overlay) overlayPeak = Math.max(overlayPeak, peak);
      else storylinePeak = Math.max(storylinePeak, peak);
    }
  }
  if (Object.keys(means).length === 0) return undefined;
  const peak = storylinePeak + overlayPeak;
  return peak > 0 ? { means, peak } : { means };
}

/** While the dialog is open: scans the document's sources and gives what they measured. */
export function useMeasuredRates(document: ProjectDocument, runner: () => Promise<FfmpegRunner> | undefined): PresetInputs['measured'] | undefined {
  const [measured, setMeasured] = useState(() => measuredRates(document));
  useEffect(() => {
    let live = true;
    const started = runner();
    if (!started) return undefined;
    void started
      .then((r) => scanSources(r, document.sources))
      .then(() => {
        if (!live) return;
        // A new reading only when the numbers changed, so the cards are not worked out again for nothing.
        const next = measuredRates(document);
        setMeasured((current) => (JSON.stringify(current) === JSON.stringify(next) ? current : next));
      })
      .catch((error: unknown) => console.warn('[export] could not scan a source; using the safety limit', error));
    return () => {
      live = false;
    };
  }, [document, runner]);
  return measured;
}
