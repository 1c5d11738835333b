// Small helpers around the local speech engine's download and repair, and the sample-rate label of
// the project settings.

/** Gigabytes with two decimals from 10⁹ bytes up, else megabytes (one decimal below 10 MB). */
export function formatBytes(bytes: number, language: string): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return '0 MB';
  const number = (value: number, digits: number) =>
    new Intl.NumberFormat(language, { minimumFractionDigits: digits, maximumFractionDigits: digits }).format(value);
  if (bytes >= 1e9) return `${number(bytes / 1e9, 2)} GB`;
  const mb = bytes / 1e6;
  return `${number(mb, mb < 10 ? 1 : 0)} MB`;
}

/** Hz below 1000, else kHz with one decimal and no trailing zero; values rounded to 2 decimals. */
export function sampleRateLabel(hz: number): string {
  if (!Number.isFinite(hz) || hz <= 0) return '0 kHz';
  const rounded = Math.round(hz * 100) / 100;
  if (rounded < 1000) return `${Math.round(rounded)} Hz`;
  return `${(rounded / 1000).toFixed(1).replace(/\.0$/, '')} kHz`;
}

export interface DownloadStatus {
  state?: 'ready' | 'missing' | 'failed' | 'unavailable' | 'downloading' | string;
  detail?: string;
  detailCode?: string;
  unavailableReason?: string;
  downloadedBytes?: number;
  totalBytes?: number;
  downloadSize?: number;
  resumableBytes?: number;
  fraction?: number;
}

export interface ProgressTexts {
  downloading: string;
  /** "{{downloaded}} of {{total}}" with the values filled in. */
  ofTotal(downloaded: string, total: string): string;
}

/** The line under the download bar: the detail, the bytes so far and the whole percent. */
export function downloadProgressText(status: DownloadStatus, texts: ProgressTexts, language: string): string {
  let text = status.detail || texts.downloading;
  if (status.downloadedBytes !== undefined && status.totalBytes !== undefined) {
    text += ` ${texts.ofTotal(formatBytes(status.downloadedBytes, language), formatBytes(status.totalBytes, language))}`;
  }
  if (status.fraction !== undefined && Number.isFinite(status.fraction)) text += ` · ${Math.round(status.fraction * 100)}%`;
  return text;
}

export function bytesLeftToDownload(status: DownloadStatus): number | undefined {
  if (status.downloadSize === undefined) return undefined;
  return Math.max(0, status.downloadSize - (status.resumableBytes ?? 0));
}

export type LocalEngineFix = 'update' | 'repair' | 'resume' | 'download' | 'disk' | 'memory' | 'retry';

const DISK = /not enough space|no space left|disk is full|disk full|os error 112|ENOSPC/i;
const MEMORY = /MemoryError|bad_alloc|bad allocation|out of memory|Failed to allocate|not enough memory|paging file/i;
const DAMAGED = /model is incomplete|NO_SUCHFILE|INVALID_PROTOBUF|INVALID_GRAPH|Load model.*failed|protobuf parsing failed|external data/i;

/** What the user is offered to get the local engine working again. */
export function localEngineFix(status: DownloadStatus, errorText: string): LocalEngineFix {
  if (status.state === 'unavailable' && (status.unavailableReason === 'workerOutdated' || status.unavailableReason === 'workerNotBundled')) {
    return 'update';
  }
  const fetchAgain = (): LocalEngineFix => ((status.resumableBytes ?? 0) > 0 ? 'resume' : 'download');
  if (status.state === 'failed') return status.detailCode ? 'repair' : fetchAgain();
  if (status.state === 'missing') return fetchAgain();
  if (DISK.test(errorText)) return 'disk';
  if (MEMORY.test(errorText)) return 'memory';
  if (DAMAGED.test(errorText)) return 'repair';
  return 'retry';
}

/**
 * Subscribes to changes first, then fetches the current value, which is applied only when no
 * change arrived meanwhile. The result cancels both, also a subscription that completes later.
 */
export function subscribeThenFetch<T>(
  subscribe: (onChange: (value: T) => void) => Promise<() => void>,
  fetch: () => Promise<T>,
  onValue: (value: T) => void,
  onError: (error: unknown) => void,
): () => void {
  let cancelled = false;
  let changed = false;
  let stop: (() => void) | null = null;
  subscribe((value) => {
    if (cancelled) return;
    changed = true;
    onValue(value);
  }).then(
    (unsubscribe) => {
      if (cancelled) unsubscribe();
      else stop = unsubscribe;
    },
    (error: unknown) => {
      if (!cancelled) onError(error);
    },
  );
  fetch().then(
    (value) => {
      if (!cancelled && !changed) onValue(value);
    },
    (error: unknown) => {
      if (!cancelled) onError(error);
    },
  );
  return () => {
    cancelled = true;
    stop?.();
  };
}
