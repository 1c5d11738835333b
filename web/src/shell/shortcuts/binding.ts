// Key bindings: a modifier set and a normalised key name. The same text form is stored in browser
// storage and shown to the user ("Ctrl+Shift+Z", "Shift+←"); shifted punctuation always counts as
// its unshifted key, so "Shift+," and "<" are one binding.

export interface Binding {
  /** Ctrl, or Cmd on a Mac keyboard. */
  mod: boolean;
  alt: boolean;
  shift: boolean;
  key: string;
}

const NAMED_KEYS = [
  'ArrowLeft',
  'ArrowRight',
  'ArrowUp',
  'ArrowDown',
  'Home',
  'End',
  'PageUp',
  'PageDown',
  'Delete',
  'Backspace',
  'Insert',
  'Enter',
  'Tab',
  'Escape',
  'Space',
  ...Array.from({ length: 12 }, (_, i) => `F${i + 1}`),
];
const NAMED = new Set(NAMED_KEYS);

// Shifted characters and the key that types them.
const SHIFTED: Record<string, string> = {
  '<': ',',
  '>': '.',
  '+': '=',
  _: '-',
  '{': '[',
  '}': ']',
  '|': '\\',
  '?': '/',
  ':': ';',
  '"': "'",
  '~': '`',
};
const PUNCTUATION = new Set([',', '.', '=', '-', '[', ']', '\\', '/', ';', "'", '`']);

const CODE_CHARACTERS: Record<string, string> = {
  Comma: ',',
  Period: '.',
  Equal: '=',
  Minus: '-',
  BracketLeft: '[',
  BracketRight: ']',
  Backslash: '\\',
  Slash: '/',
  Semicolon: ';',
  Quote: "'",
  Backquote: '`',
  NumpadAdd: '=',
  NumpadSubtract: '-',
};

const SHOWN: Record<string, string> = {
  ArrowLeft: '←',
  ArrowRight: '→',
  ArrowUp: '↑',
  ArrowDown: '↓',
  Escape: 'Esc',
  PageUp: 'Page Up',
  PageDown: 'Page Down',
};

/** A single character as a key name: a lower-case letter or digit, or unshifted punctuation. */
function characterKey(character: string): string | null {
  const lower = character.toLowerCase();
  if (/^[a-z0-9]$/.test(lower)) return lower;
  if (PUNCTUATION.has(character)) return character;
  return SHIFTED[character] ?? null;
}

export interface KeyLike {
  key: string;
  code: string;
}

/** The key name of a key event, or null for a key that cannot be a shortcut. */
export function keyNameOf({ key, code }: KeyLike): string | null {
  if (key === ' ' || code === 'Space') return 'Space';
  if ([...key].length === 1) {
    const named = characterKey(key);
    if (named) return named;
  } else if (NAMED.has(key)) {
    return key;
  }
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1]!.toLowerCase();
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1]!;
  return CODE_CHARACTERS[code] ?? null;
}

export const isMacKeyboard = (): boolean => /^Mac/.test(globalThis.navigator?.platform ?? '');

export interface KeyEventLike extends KeyLike {
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/**
 * The binding of a key event, or null when its key has no name or a modifier that no binding has
 * (the Windows key, or Ctrl on a Mac keyboard) is held.
 */
export function bindingOf(event: KeyEventLike, mac = isMacKeyboard()): Binding | null {
  const key = keyNameOf(event);
  if (!key) return null;
  if (mac ? event.ctrlKey : event.metaKey) return null;
  return { mod: mac ? event.metaKey : event.ctrlKey, alt: event.altKey, shift: event.shiftKey, key };
}

export const shownKey = (key: string): string => SHOWN[key] ?? (key.length === 1 ? key.toUpperCase() : key);

/** "Ctrl+Alt+Shift+<key>", with the key as shown. */
export function bindingText(binding: Binding): string {
  const parts: string[] = [];
  if (binding.mod) parts.push('Ctrl');
  if (binding.alt) parts.push('Alt');
  if (binding.shift) parts.push('Shift');
  parts.push(shownKey(binding.key));
  return parts.join('+');
}

const SHOWN_LOOKUP = new Map(Object.entries(SHOWN).map(([name, shown]) => [shown.toLowerCase(), name]));
const NAMED_LOOKUP = new Map(NAMED_KEYS.map((name) => [name.toLowerCase(), name]));

function parseKey(text: string): string | null {
  const lower = text.toLowerCase();
  const named = SHOWN_LOOKUP.get(lower) ?? NAMED_LOOKUP.get(lower);
  if (named) return named;
  return [...text].length === 1 ? characterKey(text) : null;
}

/** Reads a binding text; null when it does not parse. */
export function parseBinding(text: string): Binding | null {
  let parts = text.split('+');
  // "Ctrl++" names the plus key.
  if (text.endsWith('++')) parts = [...parts.slice(0, -2), '+'];
  parts = parts.map((part) => part.trim());
  const keyPart = parts.pop();
  if (!keyPart) return null;
  const binding: Binding = { mod: false, alt: false, shift: false, key: '' };
  for (const word of parts) {
    const lower = word.toLowerCase();
    if (lower === 'ctrl' || lower === 'cmd') binding.mod = true;
    else if (lower === 'alt' || lower === 'option') binding.alt = true;
    else if (lower === 'shift') binding.shift = true;
    else return null;
  }
  const key = parseKey(keyPart);
  if (!key) return null;
  binding.key = key;
  return binding;
}

export const sameBinding = (a: Binding, b: Binding): boolean =>
  a.key === b.key && a.mod === b.mod && a.alt === b.alt && a.shift === b.shift;
