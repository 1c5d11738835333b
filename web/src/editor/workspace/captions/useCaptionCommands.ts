// The page's caption members: whether captions can be drawn, the one-step change of the caption
// record, and the style the user is trying out, which the preview shows without touching the edit.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { normalizeCaptionSettings, storedCaptionSettings, type CaptionSettings, type CaptionStyle } from '../../../project/model/captionSettings';
import { isTextClip, type LiftedClip, type ProjectClip } from '../../../project/model/clips';
import type { ProjectSource } from '../../../project/model/sources';
import type { EditHistory } from '../useEditHistory';
import { applyCaptionPatch, captionSourceOf, type CaptionPatch } from './captionsModel';

export type CaptionGroup = {
  /** The edit shows a picture, so captions can be drawn on it. */
  captionsAvailable: boolean;
  handleChangeCaptions(patch: CaptionPatch): void;
  /** Shows a style patch on the preview until null ends it. */
  handlePreviewCaptions(patch: Partial<CaptionStyle> | null): void;
  /** The committed style with the patch being tried out, or null. */
  captionStylePreview: Partial<CaptionStyle> | null;
};

/** Whether any clip on the timeline shows a picture from its file. */
export function editShowsPicture(clips: readonly ProjectClip[], lifted: readonly LiftedClip[], sources: readonly ProjectSource[]): boolean {
  return [...clips, ...lifted].some((clip) => {
    if (isTextClip(clip) || clip.videoEnabled === false) return false;
    const info = captionSourceOf(sources, clip.sourceId)?.info;
    return info !== undefined && (info.hasVideo || info.isImage === true);
  });
}

export function useCaptionCommands(edit: Pick<EditHistory, 'updateAnchored'>, captions: CaptionSettings, clips: readonly ProjectClip[], lifted: readonly LiftedClip[], sources: readonly ProjectSource[]): CaptionGroup {
  const [preview, setPreview] = useState<Partial<CaptionStyle> | null>(null);
  const pending = useRef<{ patch: Partial<CaptionStyle> | null; frame: number } | null>(null);
  const { updateAnchored } = edit;

  const endPreview = useCallback(() => {
    if (pending.current) cancelAnimationFrame(pending.current.frame);
    pending.current = null;
    setPreview(null);
  }, []);

  // A preview is drawn at most once per animation frame, with the latest patch.
  const handlePreviewCaptions = useCallback(
    (patch: Partial<CaptionStyle> | null) => {
      if (patch === null) return endPreview();
      if (pending.current) {
        pending.current.patch = patch;
        return;
      }
      const entry = { patch: patch as Partial<CaptionStyle> | null, frame: 0 };
      entry.frame = requestAnimationFrame(() => {
        pending.current = null;
        setPreview(entry.patch);
      });
      pending.current = entry;
    },
    [endPreview],
  );

  const handleChangeCaptions = useCallback(
    (patch: CaptionPatch) => {
      endPreview();
      updateAnchored((tip) => {
        const current = normalizeCaptionSettings(tip.captions);
        const next = applyCaptionPatch(current, patch);
        if (next === current) return null;
        // Captions live with the project-wide transcript; a project without words starts an empty one.
        return tip.transcript ? { captions: storedCaptionSettings(next) } : { captions: storedCaptionSettings(next), transcript: { words: [] } };
      });
    },
    [endPreview, updateAnchored],
  );

  // A new committed style replaces whatever was being tried out.
  useEffect(() => endPreview(), [captions.style, endPreview]);
  useEffect(() => () => {
    if (pending.current) cancelAnimationFrame(pending.current.frame);
  }, []);

  const captionsAvailable = useMemo(() => editShowsPicture(clips, lifted, sources), [clips, lifted, sources]);
  return { captionsAvailable, handleChangeCaptions, handlePreviewCaptions, captionStylePreview: preview };
}
