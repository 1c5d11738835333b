// When the drawn strokes go: a delay after the last activity (no stroke in progress, strokes on the
// screen, keep off), then a 350 ms fade, then a clear. Any activity during the fade brings the strokes
// back at full opacity.

export const FADE_MS = 350;
const MIN_DELAY_SECONDS = 0.1;
const MAX_DELAY_SECONDS = 2147483;

export const isFadeDelay = (seconds: unknown): seconds is number =>
  typeof seconds === 'number' && Number.isFinite(seconds) && seconds >= MIN_DELAY_SECONDS && seconds <= MAX_DELAY_SECONDS;

export interface FadeTimerHooks {
  strokesExist(): boolean;
  fadingChanged(fading: boolean): void;
  clear(): void;
}

export interface FadeTimer {
  activity(): void;
  strokeBegins(): void;
  strokeEnds(): void;
  setDelay(seconds: number): void;
  setKeep(keep: boolean): void;
  reset(): void;
  dispose(): void;
}

export function createFadeTimer(hooks: FadeTimerHooks, delaySeconds = 5): FadeTimer {
  let delay = delaySeconds * 1000;
  let keep = false;
  let stroking = false;
  let fading = false;
  let disposed = false;
  let waitTimer: ReturnType<typeof setTimeout> | undefined;
  let fadeTimer: ReturnType<typeof setTimeout> | undefined;

  const cancel = () => {
    clearTimeout(waitTimer);
    clearTimeout(fadeTimer);
    waitTimer = fadeTimer = undefined;
    if (fading) {
      fading = false;
      if (!disposed) hooks.fadingChanged(false);
    }
  };
  const schedule = () => {
    cancel();
    if (disposed || stroking || keep || !hooks.strokesExist()) return;
    waitTimer = setTimeout(() => {
      fading = true;
      hooks.fadingChanged(true);
      fadeTimer = setTimeout(() => {
        fading = false;
        hooks.clear();
        hooks.fadingChanged(false);
      }, FADE_MS);
    }, delay);
  };

  return {
    activity: schedule,
    strokeBegins() {
      stroking = true;
      cancel();
    },
    strokeEnds() {
      if (!stroking) return;
      stroking = false;
      schedule();
    },
    setDelay(seconds) {
      if (!isFadeDelay(seconds)) return;
      const next = seconds * 1000;
      if (next === delay) return;
      delay = next;
      schedule();
    },
    setKeep(next) {
      if (next === keep) return;
      keep = next;
      schedule();
    },
    reset() {
      stroking = false;
      cancel();
    },
    dispose() {
      disposed = true;
      cancel();
    },
  };
}
