// A yes-or-no the core answers about this build (is a model or a tool there), asked once per page:
// outside the desktop shell, or when the question fails, the answer is no.

import { invoke } from './invoke';
import { isDesktop } from './platform';

export function askedOnce(command: string, tag: string): () => Promise<boolean> {
  let answer: Promise<boolean> | undefined;
  return () => {
    if (!isDesktop()) return Promise.resolve(false);
    answer ??= invoke<boolean>(command).then(
      (value) => value === true,
      (error: unknown) => {
        console.warn(`[${tag}] availability check failed`, error);
        return false;
      },
    );
    return answer;
  };
}
