// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import {
  TranscriptReveals,
  revealTranscriptRange,
  scrollWhenLaidOut,
  transcriptReveals,
} from './transcriptReveal';

describe('transcript reveal requests', () => {
  it('reaches every listener and ignores empty ranges', () => {
    const reveals = new TranscriptReveals();
    const heard: string[] = [];
    reveals.subscribe((r) => heard.push(`a ${r.start}-${r.end}`));
    const stop = reveals.subscribe((r) => heard.push(`b ${r.start}-${r.end}`));
    reveals.reveal({ start: 3, end: 5 });
    reveals.reveal({ start: 5, end: 5 });
    stop();
    reveals.reveal({ start: 7, end: 9 });
    expect(heard).toEqual(['a 3-5', 'b 3-5', 'a 7-9']);
  });

  it('keeps the last request for an editor that mounts within two seconds, once', () => {
    const reveals = new TranscriptReveals();
    reveals.reveal({ start: 1, end: 2 }, 1000);
    reveals.reveal({ start: 4, end: 6 }, 1500);
    expect(reveals.takeKept(3500)).toEqual({ start: 4, end: 6 });
    expect(reveals.takeKept(3500)).toBeNull();

    reveals.reveal({ start: 4, end: 6 }, 1500);
    expect(reveals.takeKept(3501)).toBeNull();

    reveals.reveal({ start: 4, end: 6 }, 1500);
    reveals.clearKept();
    expect(reveals.takeKept(1600)).toBeNull();
  });
});

describe('the page\'s transcript reveals', () => {
  it('hands a requested range to the panel that listens', () => {
    const heard: string[] = [];
    const stop = transcriptReveals.subscribe((r) => heard.push(`${r.start}-${r.end}`));
    revealTranscriptRange({ start: 2, end: 4 });
    stop();
    revealTranscriptRange({ start: 6, end: 8 });
    expect(heard).toEqual(['2-4']);
    transcriptReveals.clearKept();
  });
});

describe('scrolling to a word that is not laid out yet', () => {
  /** Animation frames run by hand. */
  const frames = () => {
    const queue: (() => void)[] = [];
    return {
      frame: (callback: () => void) => queue.push(callback),
      cancel: (handle: number) => {
        queue[handle - 1] = () => undefined;
      },
      run: () => {
        let ran = 0;
        while (ran < queue.length) queue[ran++]();
        return ran;
      },
    };
  };

  it('looks from the next frame on and scrolls once the element appears', () => {
    const clock = frames();
    const scrolled: Element[] = [];
    let tries = 0;
    const word = document.createElement('span');
    scrollWhenLaidOut(
      () => (++tries === 5 ? word : null),
      (e) => scrolled.push(e),
      clock.frame,
      clock.cancel,
    );
    expect(tries).toBe(0);
    clock.run();
    expect(tries).toBe(5);
    expect(scrolled).toEqual([word]);
  });

  it('gives up after sixty frames, and stops when told', () => {
    const clock = frames();
    let tries = 0;
    scrollWhenLaidOut(
      () => (tries++, null),
      () => undefined,
      clock.frame,
      clock.cancel,
    );
    clock.run();
    expect(tries).toBe(60);

    const stopped = frames();
    let looked = 0;
    const stop = scrollWhenLaidOut(
      () => (looked++, null),
      () => undefined,
      stopped.frame,
      stopped.cancel,
    );
    stop();
    stopped.run();
    expect(looked).toBe(0);
  });
});
