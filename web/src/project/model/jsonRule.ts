// What makes a project file's text readable JSON, the same rule the core's project list and the
// tool server apply: no byte-order mark, no number past the range of a double (JSON.parse would
// read 1e400 as Infinity, which no JSON writer can write back) and at most 128 levels of arrays and
// objects (deeper ones the other programs refuse, and walking them risks the stack). The reasons
// are theirs, word for word, so that every program names a file's fault alike.

export const MAX_JSON_DEPTH = 128;
export const BYTE_ORDER_MARK = 'syntax error while parsing value - unexpected byte-order mark at line 1 column 1';
export const TOO_DEEP = `JSON nests deeper than ${MAX_JSON_DEPTH} levels`;
export const numberOverflow = (token: string) => `number overflow parsing '${token}'`;

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const MINUS = 0x2d;

const isDigit = (unit: number) => unit >= 0x30 && unit <= 0x39;
const inNumber = (unit: number) => isDigit(unit) || unit === 0x2e || unit === 0x2b || unit === MINUS || unit === 0x45 || unit === 0x65;

/**
 * Why `text` breaks the rule above, or undefined when it keeps it. Only the rule's own faults are
 * found here; text that is no JSON at all is left to the parser, whose error says where.
 */
export function jsonRuleProblem(text: string): string | undefined {
  if (text.charCodeAt(0) === 0xfeff) return BYTE_ORDER_MARK;
  let depth = 0;
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    if (unit === QUOTE) {
      // Past the string, escapes included.
      for (i += 1; i < text.length; i += 1) {
        const inner = text.charCodeAt(i);
        if (inner === BACKSLASH) i += 1;
        else if (inner === QUOTE) break;
      }
    } else if (unit === 0x5b || unit === 0x7b) {
      depth += 1;
      if (depth > MAX_JSON_DEPTH) return TOO_DEEP;
    } else if (unit === 0x5d || unit === 0x7d) {
      depth -= 1;
    } else if (isDigit(unit) || unit === MINUS) {
      const start = i;
      let exponent = false;
      while (i + 1 < text.length && inNumber(text.charCodeAt(i + 1))) {
        i += 1;
        exponent ||= (text.charCodeAt(i) | 0x20) === 0x65;
      }
      // Only an exponent or some 309 digits reach past a double: the many short numbers of a
      // project are not cut out of its text one by one.
      if (!exponent && i - start < 300) continue;
      const token = text.slice(start, i + 1);
      if (!Number.isFinite(Number(token)) && /^-?\d+(\.\d+)?([eE][+-]?\d+)?$/.test(token)) return numberOverflow(token);
    }
  }
  return undefined;
}
