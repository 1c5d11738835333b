// The search of the shortcuts dialog: a row matches when every query word begins a word of its
// action and group (or, from 3 letters, occurs in them or in the hint), or when the query names the
// start of one of its bindings, spelled as shown, with Cmd and Option, or with named arrows and
// punctuation ("ctrlleft", "comma").

import { bindingText, type Binding } from './binding';

export interface SearchRow {
  action: string;
  group: string;
  hint: string;
  bindings: readonly Binding[];
}

const compact = (text: string) => text.replace(/[\s+]/g, '').toLowerCase();

const SPELLED: Record<string, string> = {
  ArrowLeft: 'left',
  ArrowRight: 'right',
  ArrowUp: 'up',
  ArrowDown: 'down',
  ',': 'comma',
  '.': 'period',
  '\\': 'backslash',
};

function spellings(binding: Binding): string[] {
  const shown = bindingText(binding);
  const mac = shown.replace(/^Ctrl\+/, 'Cmd+').replace(/(^|\+)Alt\+/, '$1Option+');
  const named = SPELLED[binding.key];
  const spelled = named ? shown.slice(0, shown.lastIndexOf('+') + 1) + named : shown;
  return [shown, mac, spelled].map(compact);
}

export function matchesShortcutQuery(row: SearchRow, query: string): boolean {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return false;
  const text = `${row.action} ${row.group}`.toLowerCase();
  const textWords = text.split(/[^\p{L}\p{N}]+/u).filter(Boolean);
  const hint = row.hint.toLowerCase();
  const byWords = words.every(
    (word) => textWords.some((w) => w.startsWith(word)) || (word.length >= 3 && (text.includes(word) || hint.includes(word))),
  );
  if (byWords) return true;
  const wanted = compact(query);
  return wanted !== '' && row.bindings.some((binding) => spellings(binding).some((s) => s.startsWith(wanted)));
}
