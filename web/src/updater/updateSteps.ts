// The raw steps of the page-side updater: the check (the shell's updater facility in the desktop
// app, the update manifest in a plain browser), the download into the core's update cache and the
// install command. The flows around them are in updateFlows.ts; these steps throw.

import { Channel, facility, invoke, isDesktop } from '../core';
import { APP_VERSION } from '../shell/supportMail';

export const CHECK_TIMEOUT_MS = 15_000;
export const MANIFEST_SIZE_LIMIT = 100_000;
/** Where a plain browser reads the update manifest. */
export const UPDATE_MANIFEST_URL: string =
  import.meta.env.VITE_LQ_UPDATE_MANIFEST_URL ?? 'https://download.harrowmint.com/updates/latest.json';

/** The updater facility's handle of an offered update. */
export interface UpdateHandle {
  rid: number;
  version: string;
  currentVersion: string;
  date: string | null;
  body: string;
}

export interface CheckResult {
  version: string;
  notes: string;
}

export interface UpdateManifest {
  version: string;
  notes: string;
  date: string | null;
  url: string | null;
}

export type ProgressCallback = (progress: number | null) => void;

let offer: UpdateHandle | null = null;
let downloaded = false;

/** Forgets the offer handle; for page tests. */
export function resetUpdateSteps(): void {
  offer = null;
  downloaded = false;
}

const updater = facility('updater');
const resources = facility('resources');

const VERSION_PATTERN = /^\d+(?:\.\d+)*(?:-[A-Za-z0-9_.]+)?$/;

export function parseUpdateManifest(value: unknown): UpdateManifest | null {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  if (typeof record.version !== 'string') return null;
  const version = record.version.trim().replace(/^[vV]/, '');
  if (!VERSION_PATTERN.test(version)) return null;
  return {
    version,
    notes: typeof record.notes === 'string' ? record.notes : '',
    date: typeof record.pub_date === 'string' ? record.pub_date : null,
    url: typeof record.url === 'string' && record.url.startsWith('https://') ? record.url : null,
  };
}

/** Numeric pieces compared in order, a missing piece as 0; a suffix after "-" is not compared. */
function newerThan(candidate: string, running: string): boolean {
  const pieces = (v: string) => v.split('-')[0]!.split('.').map((p) => Number.parseInt(p, 10) || 0);
  const a = pieces(candidate);
  const b = pieces(running);
  for (let i = 0; i < Math.max(a.length, b.length); i += 1) {
    const d = (a[i] ?? 0) - (b[i] ?? 0);
    if (d !== 0) return d > 0;
  }
  return false;
}

async function checkManifest(): Promise<CheckResult | null> {
  const init: RequestInit = { cache: 'no-store' };
  if (typeof AbortSignal !== 'undefined' && 'timeout' in AbortSignal) init.signal = AbortSignal.timeout(CHECK_TIMEOUT_MS);
  const response = await fetch(UPDATE_MANIFEST_URL, init);
  if (response.status < 200 || response.status > 299) throw new Error(`The update server answered ${response.status}`);
  const text = (await response.text()).slice(0, MANIFEST_SIZE_LIMIT);
  const manifest = parseUpdateManifest(JSON.parse(text));
  if (!manifest) throw new Error('The update file had no version in it');
  return newerThan(manifest.version, APP_VERSION) ? { version: manifest.version, notes: manifest.notes } : null;
}

export async function checkForUpdate(): Promise<CheckResult | null> {
  if (!isDesktop()) return checkManifest();
  const handle = await updater<UpdateHandle | null>('check', { timeout: CHECK_TIMEOUT_MS });
  const previous = offer;
  offer = handle;
  downloaded = false;
  if (previous && previous.rid !== handle?.rid) void resources('close', { rid: previous.rid }).catch(() => undefined);
  return handle ? { version: handle.version, notes: handle.body ?? '' } : null;
}

interface DownloadProgressMessage {
  downloaded: number;
  total: number | null;
}

export async function downloadUpdate(onProgress: ProgressCallback): Promise<void> {
  const handle = offer;
  if (!handle) throw new Error('Check for updates again first.');
  if (downloaded) return;
  const channel = new Channel<DownloadProgressMessage>(({ downloaded: done, total }) => {
    onProgress(typeof total === 'number' && total > 0 ? Math.min(1, done / total) : null);
  });
  try {
    await invoke('update_download', { version: handle.version, onProgress: channel });
  } finally {
    channel.close();
  }
  if (offer === handle) downloaded = true;
  onProgress(1);
}

export async function installUpdate(restart: boolean): Promise<void> {
  const handle = offer;
  if (!handle || !downloaded) throw new Error('Download the update first.');
  try {
    await invoke('update_install', { version: handle.version, restart });
  } catch (error) {
    downloaded = false;
    throw error instanceof Error ? error : new Error(String(error));
  }
}

export async function downloadAndInstallUpdate(onProgress: ProgressCallback): Promise<void> {
  await downloadUpdate(onProgress);
  await installUpdate(true);
}
