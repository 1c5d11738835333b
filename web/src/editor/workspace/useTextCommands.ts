// The workspace's text and effect commands: adding a text clip from the text panel or an effect
// clip from the effects panel, setting a text clip's
// style (content, font, size, colours, ranges) and its entrance, exit and loop, each as one
// undoable step, and the live style preview the preview pane draws while the user is still typing.

import { useCallback, useMemo, useRef, useState } from 'react';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import { isTextClip } from '../../project/model/clips';
import type { EffectKind } from '../../project/model/clips';
import { makeEffectClip, makeTextClip, type TextStyleWithSettings } from '../../project/model/textClips';
import {
  setTextAnimation,
  setTextLoop,
  setTextOutMatchesIn,
  type AnimationChoice,
  type AnimationPart,
  type Loop,
} from '../../project/model/textAnimationModel';
import { normalizeTextStyle } from '../../project/model/textStyle';
import type { JsonRecord } from '../../project/model/values';
import type { ClipEdit } from './history';
import type { ClipLaneRef } from '../clip_ops/timelineModel';

export type TextPatch = Readonly<Record<string, unknown>>;

export interface TextCommands {
  /** Adds a text clip at a timeline time, selects it and says so; `style` defaults to plain text. */
  handleAddText(seconds: number, style?: TextStyleWithSettings): string | null;
  /** Adds an effect clip at a timeline time and selects it; on an empty timeline only says why not. */
  handleAddEffect(kind: EffectKind, seconds: number): void;
  handleSetTextStyle(clipId: string, patch: TextPatch): void;
  handlePreviewTextStyle(clipId: string, patch: TextPatch | null): void;
  handleSetTextAnimation(clipId: string, part: AnimationPart, seconds: number, choice?: AnimationChoice): void;
  handleSetTextLoop(clipId: string, loop: Loop | undefined): void;
  handleSetTextOutMatchesIn(clipId: string, on: boolean): void;
  textPreview: { clipId: string; patch: TextPatch } | null;
}

interface Tip {
  clips: ProjectClip[];
  liftedClips: LiftedClip[];
}

export interface TextHost {
  tip: { current: Tip };
  applyClips(edit: ClipEdit): void;
  setClipSelection(selection: readonly ClipLaneRef[]): void;
  showUndoable(text: string): void;
  showInfo(text: string): void;
  addedText: string;
  addedEffect(kind: EffectKind): string;
  effectsNeedMedia: string;
}

/** The lifted clips with a patch over one text clip's record; unchanged when it changes nothing. */
export function patchTextStyle(lifted: readonly LiftedClip[], clipId: string, patch: TextPatch): LiftedClip[] {
  const index = lifted.findIndex((c) => c.id === clipId);
  const clip = lifted[index];
  if (!clip || !isTextClip(clip)) return lifted as LiftedClip[];
  const merged: JsonRecord = { ...(clip.text as JsonRecord) };
  for (const [key, value] of Object.entries(patch)) {
    if (value === undefined) delete merged[key];
    else merged[key] = value;
  }
  const text = normalizeTextStyle(merged);
  if (!text || JSON.stringify(text) === JSON.stringify(clip.text)) return lifted as LiftedClip[];
  const next = [...lifted];
  next[index] = { ...clip, text };
  return next;
}

export function useTextCommands(host: TextHost): TextCommands {
  const live = useRef(host);
  live.current = host;
  const [textPreview, setTextPreview] = useState<TextCommands['textPreview']>(null);

  const onLifted = useCallback((edit: (lifted: LiftedClip[]) => LiftedClip[]) => {
    const { clips, liftedClips } = live.current.tip.current;
    const next = edit(liftedClips);
    if (next !== liftedClips) live.current.applyClips({ clips, lifted: next });
  }, []);

  const handleAddText = useCallback((seconds: number, style?: TextStyleWithSettings) => {
    const { clips, liftedClips } = live.current.tip.current;
    const made = makeTextClip(clips, liftedClips, seconds, style);
    live.current.applyClips({ clips, lifted: made.lifted });
    live.current.setClipSelection([{ clipId: made.newId, lane: null }]);
    live.current.showUndoable(live.current.addedText);
    return made.newId;
  }, []);

  const handleAddEffect = useCallback((kind: EffectKind, seconds: number) => {
    const { clips, liftedClips } = live.current.tip.current;
    if (clips.length === 0 && liftedClips.length === 0) {
      live.current.showInfo(live.current.effectsNeedMedia);
      return;
    }
    const made = makeEffectClip(clips, liftedClips, seconds, kind);
    live.current.applyClips({ clips, lifted: made.lifted });
    live.current.setClipSelection([{ clipId: made.newId, lane: null }]);
    live.current.showUndoable(live.current.addedEffect(kind));
  }, []);

  const handleSetTextStyle = useCallback(
    (clipId: string, patch: TextPatch) => {
      setTextPreview(null);
      onLifted((lifted) => patchTextStyle(lifted, clipId, patch));
    },
    [onLifted],
  );

  const handlePreviewTextStyle = useCallback((clipId: string, patch: TextPatch | null) => {
    setTextPreview(patch === null ? null : { clipId, patch });
  }, []);

  const handleSetTextAnimation = useCallback(
    (clipId: string, part: AnimationPart, seconds: number, choice?: AnimationChoice) => onLifted((lifted) => setTextAnimation(lifted, clipId, part, seconds, choice)),
    [onLifted],
  );
  const handleSetTextLoop = useCallback((clipId: string, loop: Loop | undefined) => onLifted((lifted) => setTextLoop(lifted, clipId, loop)), [onLifted]);
  const handleSetTextOutMatchesIn = useCallback((clipId: string, on: boolean) => onLifted((lifted) => setTextOutMatchesIn(lifted, clipId, on)), [onLifted]);

  return useMemo(
    () => ({ handleAddText, handleAddEffect, handleSetTextStyle, handlePreviewTextStyle, handleSetTextAnimation, handleSetTextLoop, handleSetTextOutMatchesIn, textPreview }),
    [handleAddText, handleAddEffect, handleSetTextStyle, handlePreviewTextStyle, handleSetTextAnimation, handleSetTextLoop, handleSetTextOutMatchesIn, textPreview],
  );
}
