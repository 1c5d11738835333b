// The pages' reading of the local speech engine's status and the small helpers around its download
// and repair (what to offer the user, what is left to fetch), and the sample-rate label of the
// project settings.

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

export const LOCAL_ENGINE_STATES = ['missing', 'downloading', 'installing', 'ready', 'failed', 'unavailable'] as const;
export type LocalEngineState = (typeof LOCAL_ENGINE_STATES)[number];
export const LOCAL_ENGINE_DETAIL_CODES = ['modelFilesDamaged', 'modelRepairNeeded', 'workerNotBundled', 'workerOutdated'] as const;
export type LocalEngineDetailCode = (typeof LOCAL_ENGINE_DETAIL_CODES)[number];

/** The pages' reading of the core's local engine status. */
export interface LocalEngineStatus {
  state: LocalEngineState;
  version?: string;
  /** The size of the whole pack download. */
  downloadBytes?: number;
  installedBytes?: number;
  downloadedBytes?: number;
  fraction?: number;
  detail?: string;
  detailCode?: LocalEngineDetailCode;
  resumableBytes?: number;
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** Keeps only the fields of a status that read as what they claim; anything else is unavailable. */
export function readLocalEngineStatus(value: unknown): LocalEngineStatus {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return { state: 'unavailable' };
  const raw = value as Record<string, unknown>;
  const state = LOCAL_ENGINE_STATES.find((known) => known === raw.state) ?? 'unavailable';
  const status: LocalEngineStatus = { state };
  if (typeof raw.version === 'string') status.version = raw.version;
  for (const key of ['downloadBytes', 'installedBytes', 'downloadedBytes'] as const) {
    const bytes = raw[key];
    if (finite(bytes)) status[key] = bytes;
  }
  if (finite(raw.fraction) && raw.fraction >= 0 && raw.fraction <= 1) status.fraction = raw.fraction;
  if (typeof raw.detail === 'string') status.detail = raw.detail;
  const code = LOCAL_ENGINE_DETAIL_CODES.find((known) => known === raw.detailCode);
  if (code) status.detailCode = code;
  if (finite(raw.resumableBytes) && raw.resumableBytes > 0) status.resumableBytes = raw.resumableBytes;
  return status;
}

export interface ProgressTexts {
  downloading: string;
  /** "{{downloaded}} of {{total}}" with the values filled in. */
  ofTotal(downloaded: string, total: string): string;
}

/** The line under the download bar: the detail, the bytes so far and the whole percent. */
export function downloadProgressText(status: LocalEngineStatus, texts: ProgressTexts, language: string): string {
  let text = status.detail || texts.downloading;
  if (status.downloadedBytes !== undefined && status.downloadBytes !== undefined) {
    text += ` ${texts.ofTotal(formatBytes(status.downloadedBytes, language), formatBytes(status.downloadBytes, language))}`;
  }
  if (status.fraction !== undefined && Number.isFinite(status.fraction)) text += ` · ${Math.round(status.fraction * 100)}%`;
  return text;
}

export function bytesLeftToDownload(status: LocalEngineStatus): number | undefined {
  if (status.downloadBytes === undefined) return undefined;
  return Math.max(0, status.downloadBytes - (status.resumableBytes ?? 0));
}

export type LocalEngineFix = 'update' | 'repair' | 'resume' | 'download' | 'disk' | 'memory' | 'retry';

const DISK = /not enough space|no space left|disk is full|disk full|os error 112|ENOSPC/i;
const MEMORY = /MemoryError|bad_alloc|bad allocation|out of memory|Failed to allocate|not enough memory|paging file/i;
const DAMAGED = /model is incomplete|NO_SUCHFILE|INVALID_PROTOBUF|INVALID_GRAPH|Load model.*failed|protobuf parsing failed|external data/i;

/** What the user is offered to get the local engine working again. */
export function localEngineFix(status: LocalEngineStatus | undefined, errorText: string): LocalEngineFix {
  if (status?.state === 'unavailable' && (status.detailCode === 'workerOutdated' || status.detailCode === 'workerNotBundled')) {
    return 'update';
  }
  const fetchAgain = (): LocalEngineFix => ((status?.resumableBytes ?? 0) > 0 ? 'resume' : 'download');
  if (status?.state === 'failed') return status.detailCode ? 'repair' : fetchAgain();
  if (status?.state === 'missing') return fetchAgain();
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
