// The pictures an export overlays that the page draws itself: each text clip on an upper track as
// one PNG (or, while its look changes, one PNG per changed frame listed in an ffconcat file), and
// the burnt-in captions as one PNG per caption state listed in an ffconcat file over the whole
// programme. The encoder reads them as inputs of the layer graph.

import { normalizeAnimationFlags } from '../../project/model/animationFlags';
import type { CaptionCue } from '../../project/model/captionCues';
import type { CaptionStyle } from '../../project/model/captionSettings';
import { isTextClip, type LiftedClip } from '../../project/model/clips';
import type { TextStyle } from '../../project/model/textStyle';
import { fadeFilters, fitToFrameFilter } from '../render/clipFilters';
import { frameSpan, rateText, seconds } from '../render/filterNumbers';
import type { GroupExtent } from '../../project/model/groupLook';
import { groupMemberSteps, heldPicture, layerFades, type LayerPicture } from '../render/layerGraph';
import { hasTextKeys, isStillText, textClipStateAt, textClipStyleAt, textFadeWindow, type TextAnimationState } from '../render/textAnimation';
import { opacityFilter } from '../render/expressions';
import { captionBand, renderCaptionPicture, renderTextPicture, type CaptionCueWords } from '../render/textPictures';

/** Draws the pictures; the page's canvas in the application. */
export interface PictureDrawer {
  text(style: TextStyle, W: number, H: number, state?: TextAnimationState): Promise<Uint8Array>;
  caption(cue: CaptionCueWords | null, word: number, style: CaptionStyle, W: number, H: number, lines: number): Promise<Uint8Array>;
  bandTop(style: CaptionStyle, W: number, H: number, lines: number): number;
}

/** The page's own canvas drawing. */
export const canvasPictures: PictureDrawer = {
  text: renderTextPicture,
  caption: renderCaptionPicture,
  bandTop: (style, W, H, lines) => captionBand(style, W, H, lines).bandTop,
};

export interface PictureJob {
  width: number;
  height: number;
  fps: number;
  /** A scratch path for a name ending; registered for clean-up. */
  scratch(suffix: string): string;
  write(path: string, data: Uint8Array | string): Promise<void>;
  signal: AbortSignal;
  onCaptions?: (done: number, total: number) => void;
}

/**
 * Drawn pictures are RGB; the export is tagged BT.709, so they are turned into video with that
 * matrix (the converter's default would shift every colour, full green coming out at 84 %).
 */
const PICTURE_TO_VIDEO = 'format=rgba,scale=out_color_matrix=bt709:out_range=tv,format=yuva420p';

const quoted = (path: string) => `'${path.replace(/'/g, "'\\''")}'`;

// ---- caption states ---------------------------------------------------------------------------

export interface CaptionSegment {
  start: number;
  end: number;
  cue: number;
  word: number;
}

export const segmentKey = (segment: Pick<CaptionSegment, 'cue' | 'word'>) => (segment.cue < 0 ? 'blank' : `c${segment.cue}_w${segment.word}`);

/** The states of the caption track up to `limit`: blanks, whole cues, or one state per heard word. */
export function captionSegments(cues: readonly CaptionCue[], limit: number, wordStates: boolean): CaptionSegment[] {
  const out: CaptionSegment[] = [];
  let cursor = 0;
  const push = (end: number, cue: number, word: number) => {
    const to = Math.min(end, limit);
    if (to - cursor > 1e-6) out.push({ start: cursor, end: to, cue, word });
    cursor = Math.max(cursor, to);
  };
  cues.forEach((cue, index) => {
    if (cue.start >= limit) return;
    push(cue.start, -1, -1);
    if (!wordStates || cue.wordTiming === false || cue.words.length === 0) push(cue.end, index, -1);
    else {
      cue.words.forEach((_, w) => {
        const next = w + 1 < cue.words.length ? cue.words[w + 1]!.start : cue.end;
        push(Math.min(next, cue.end), index, w);
      });
      push(cue.end, index, -1);
    }
  });
  push(limit, -1, -1);
  return out;
}

export interface CaptionStep extends CaptionSegment {
  frames: number;
}

/**
 * The caption states as the frames of a programme at `fps` show them. A frame shows the state on at
 * its own time, so a state runs from the first frame at or after its start to the first at or after
 * its end, and one that falls between two frames shows on none and is left out.
 */
export function captionSteps(segments: readonly CaptionSegment[], fps: number): CaptionStep[] {
  return segments.flatMap((segment) => {
    const frames = frameSpan(segment.start, segment.end, fps).count;
    return frames > 0 ? [{ ...segment, frames }] : [];
  });
}

/**
 * The burnt-in captions as one input over the whole programme, or none when no frame shows a cue.
 * Each state's picture is stamped on the programme's own frame grid (the rate the storyline is
 * resampled to), so the overlay pairs every frame with the state on at its time. Blank states are
 * transparent pictures, so the overlay needs no enable list of its own: one would be evaluated at the
 * picture stream's timestamps too, not only the programme's, and hid the caption on single frames.
 */
export async function captionLayer(cues: readonly CaptionCue[], style: CaptionStyle, limit: number, drawer: PictureDrawer, job: PictureJob): Promise<LayerPicture | undefined> {
  const rate = rateText(job.fps);
  const steps = captionSteps(captionSegments(cues, limit, style.highlight !== null), Number(rate));
  if (!steps.some((step) => step.cue >= 0)) return undefined;
  const lines = Math.max(2, ...cues.map((cue) => 1 + (cue.lineBreaks ?? []).filter((at) => at > 0 && at < cue.words.length).length));
  // Identical states (same words, rows and highlighted word) share a picture.
  const pictureOf = new Map<string, string>();
  const pending: { path: string; step: CaptionStep }[] = [];
  const files = steps.map((step) => {
    const cue = cues[step.cue];
    const identity = cue ? JSON.stringify([cue.words.map((word) => word.text), cue.lineBreaks ?? [], step.word]) : 'blank';
    let path = pictureOf.get(identity);
    if (!path) {
      path = job.scratch(`_cap_${segmentKey(step)}.png`);
      pictureOf.set(identity, path);
      pending.push({ path, step });
    }
    return path;
  });
  let done = 0;
  let reported = 0;
  const work = [...pending];
  const worker = async () => {
    for (let next = work.shift(); next; next = work.shift()) {
      job.signal.throwIfAborted();
      const cue = cues[next.step.cue] ?? null;
      await job.write(next.path, await drawer.caption(cue, next.step.word, style, job.width, job.height, lines));
      done += 1;
      if (Date.now() - reported >= 150 || done === pending.length) {
        reported = Date.now();
        job.onCaptions?.(done, pending.length);
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(4, pending.length) }, worker));
  const list = ['ffconcat version 1.0'];
  const entry = (path: string) => [`file ${quoted(path)}`, `option framerate ${rate}`];
  steps.forEach((step, i) => list.push(...entry(files[i]!), `duration ${(step.frames / Number(rate)).toFixed(9)}`));
  list.push(...entry(files.at(-1)!));
  const listPath = job.scratch('_captions.ffconcat');
  await job.write(listPath, `${list.join('\n')}\n`);
  const top = Math.max(0, Math.round(drawer.bandTop(style, job.width, job.height, lines)));
  return {
    inputArgs: ['-f', 'concat', '-safe', '0', '-i', listPath],
    chain: (input, out) => `[${input}:v]${PICTURE_TO_VIDEO}${out}`,
    timelineIn: 0,
    timelineOut: limit,
    track: Number.POSITIVE_INFINITY,
    overlay: `x=0:y=${top}:eof_action=pass`,
  };
}

// ---- texts ------------------------------------------------------------------------------------

const stateKey = (state: readonly [TextStyle, TextAnimationState]) => JSON.stringify(state, (_, value: unknown) => (typeof value === 'number' ? Math.round(value * 1e4) / 1e4 : value));

/** The text clips on the upper tracks as pictures over their windows, with the looks of their groups. */
export async function textLayers(lifted: readonly LiftedClip[], drawer: PictureDrawer, job: PictureJob, groups: readonly GroupExtent[] = []): Promise<LayerPicture[]> {
  const layers: LayerPicture[] = [];
  for (const clip of lifted) {
    if (!isTextClip(clip) || clip.videoEnabled === false || clip.videoTrack <= 0) continue;
    const style = clip.text as TextStyle;
    const window = textFadeWindow(clip);
    // Stamped on the export's own frames, each showing the text as it stands at that frame's time.
    const frames = frameSpan(window.start, window.end, job.fps);
    if (frames.count === 0) continue;
    job.signal.throwIfAborted();
    const flags = normalizeAnimationFlags(style);
    const timing = `setpts=PTS-STARTPTS+${frames.start}`;
    const group = groupMemberSteps(groups, clip.linkGroupId, frames.time, job);
    if (isStillText(flags, window) && !hasTextKeys(clip)) {
      const path = job.scratch(`_text_${clip.id}.png`);
      await job.write(path, await drawer.text(style, job.width, job.height));
      const fades = fadeFilters(
        layerFades(clip, window.end - window.start).map((fade) => ({ ...fade, st: fade.st + window.start })),
        'video',
        true,
      );
      const chain = [PICTURE_TO_VIDEO, ...heldPicture(frames.count, job.fps), timing, opacityFilter({ opacity: typeof clip.opacity === 'number' ? clip.opacity : 100 }, '0', true), fades, ...group].filter(Boolean).join(',');
      layers.push({ inputArgs: ['-i', path], chain: (input, out) => `[${input}:v]${chain}${out}`, timelineIn: window.start, timelineOut: window.end, track: clip.videoTrack });
      continue;
    }
    // A picture per frame whose drawn style or state differs from the one before.
    const entries: { path: string; frames: number }[] = [];
    let last = '';
    for (let k = 0; k < frames.count; k += 1) {
      const time = (frames.first + k) / job.fps;
      const drawn = textClipStyleAt(clip, time);
      const state = textClipStateAt(clip, time);
      const key = stateKey([drawn, state]);
      if (key === last) {
        entries.at(-1)!.frames += 1;
        continue;
      }
      last = key;
      const path = job.scratch(`_text_${clip.id}_${k}.png`);
      await job.write(path, await drawer.text(drawn, job.width, job.height, state));
      entries.push({ path, frames: 1 });
      job.signal.throwIfAborted();
    }
    const list = ['ffconcat version 1.0'];
    for (const entry of entries) list.push(`file ${quoted(entry.path)}`, `option framerate ${job.fps}`, `duration ${(entry.frames / job.fps).toFixed(9)}`);
    list.push(`file ${quoted(entries.at(-1)!.path)}`, `option framerate ${job.fps}`);
    const listPath = job.scratch(`_text_${clip.id}.ffconcat`);
    await job.write(listPath, `${list.join('\n')}\n`);
    const chain = [PICTURE_TO_VIDEO, fitToFrameFilter({ fps: job.fps }), `trim=end_frame=${frames.count}`, timing, ...group].filter(Boolean).join(',');
    layers.push({
      inputArgs: ['-f', 'concat', '-safe', '0', '-i', listPath],
      chain: (input, out) => `[${input}:v]${chain}${out}`,
      timelineIn: window.start,
      timelineOut: window.end,
      track: clip.videoTrack,
    });
  }
  return layers;
}
