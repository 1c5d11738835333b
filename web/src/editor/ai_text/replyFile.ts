// Reading an AI's reply from a file the user picks or drops: only text files of a reply's size.

export const REPLY_FILE_LIMIT = 26_214_400;
export const REPLY_FILE_ACCEPT = '.txt,text/plain,.md,text/markdown,.json,application/json';

const TEXT_FILE = /\.(txt|md|json)$/i;

export type ReplyFileRefusal = { key: 'notText' | 'tooLarge'; file: string };

/** Why the file cannot be a reply, or null. */
export function replyFileRefusal(name: string, size: number): ReplyFileRefusal | null {
  if (!TEXT_FILE.test(name)) return { key: 'notText', file: name };
  if (size > REPLY_FILE_LIMIT) return { key: 'tooLarge', file: name };
  return null;
}

/** The last component of a path with either separator. */
export const pathFileName = (path: string) => path.split(/[\\/]/).pop() ?? path;
