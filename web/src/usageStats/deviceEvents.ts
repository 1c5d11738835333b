// The machine's coarse facts as "device" usage events: counts become ranges so that no machine
// stands out by its exact figures, and texts are sent lower-cased, "unknown" where a fact is missing.

import type { UsageEventFields } from '../shell/slots';

export const DEVICE_EVENT = 'device';
const UNKNOWN = 'unknown';

/** What the core answers to `usage_stats_device`. */
export interface DeviceFacts {
  cores: number;
  ramGb: number | null;
  gpuVendors: string[];
  cpuModel: string | null;
  gpuModels: string[];
  systemLanguage: string | null;
}

/** Upper bounds of the ranges; a figure above the last one falls in the open range after it. */
const CORE_RANGES = [2, 4, 8, 16, 32, 64];
const RAM_RANGES_GB = [4, 8, 16, 32, 64, 128];

/** "1-2", "3-4", … "65+" for the bounds above; 0 or no figure is "unknown". */
export function rangeOf(figure: number | null, bounds: readonly number[]): string {
  if (figure === null || !(figure > 0)) return UNKNOWN;
  let low = 1;
  for (const high of bounds) {
    if (figure <= high) return `${low}-${high}`;
    low = high + 1;
  }
  return `${low}+`;
}

const text = (value: string | null) => (value ? value.toLowerCase() : UNKNOWN);

export function deviceEvents(facts: DeviceFacts): UsageEventFields[] {
  const models = [...new Set(facts.gpuModels)];
  return [
    { item: 'cores', detail: rangeOf(facts.cores, CORE_RANGES) },
    { item: 'ram_gb', detail: rangeOf(facts.ramGb, RAM_RANGES_GB) },
    ...facts.gpuVendors.map((vendor) => ({ item: 'gpu_vendor', detail: text(vendor) })),
    ...(models.length ? models : [UNKNOWN]).map((model) => ({ item: 'gpu_model', detail: text(model) })),
    { item: 'cpu_model', detail: text(facts.cpuModel) },
    { item: 'system_language', detail: text(facts.systemLanguage) },
  ];
}
