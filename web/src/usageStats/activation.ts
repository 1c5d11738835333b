// The milestones this installation has reached, kept in browser storage so that each is reported
// once: {v: 1, cohort, milestones}. The cohort is the month of the first launch, written when the
// record is first made. An older record was the plain list of milestones.

import { readStoredJson } from '../prefs/storage';

export interface Activation {
  v: 1;
  cohort: string;
  milestones: string[];
}

const names = (value: unknown): string[] | null =>
  Array.isArray(value) && value.every((name) => typeof name === 'string') ? (value as string[]) : null;

/** The stored record, or null when there is none or it cannot be read; the cohort is "" for an older list. */
export function readActivation(stored: string | null): Activation | null {
  const value = readStoredJson(stored);
  const list = names(value);
  if (list) return { v: 1, cohort: '', milestones: list };
  if (typeof value !== 'object' || value === null) return null;
  const { cohort, milestones } = value as { cohort?: unknown; milestones?: unknown };
  const reached = names(milestones);
  return reached && typeof cohort === 'string' ? { v: 1, cohort, milestones: reached } : null;
}

/** The record with `name` added; a record without a cohort takes `cohort`. */
export function withMilestone(record: Activation | null, name: string, cohort: string): Activation {
  const milestones = record?.milestones ?? [];
  return {
    v: 1,
    cohort: record?.cohort || cohort,
    milestones: milestones.includes(name) ? milestones : [...milestones, name],
  };
}
