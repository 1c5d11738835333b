// A clip tile's poster, made once its tile comes within 600 px of the visible area: from the
// project's own source when the project holds the clip, else from the clip file itself.

import { useRef } from 'react';
import { usePoster } from '../../media/usePoster';
import type { ProjectSource } from '../../project/model/sources';
import { useNearView } from '../kit/useNearView';
import { useFootageClipSource } from './footagePosters';
import type { ReviewClip } from '../workspace/reviewModel';

const POSTER_NEAR_PX = 600;
const NO_SOURCE: ProjectSource = { id: '', sourcePath: '', proxyPath: '', info: { duration: 0, hasVideo: false } };

export function ClipPoster({ clip, source }: { clip: Pick<ReviewClip, 'path' | 'sizeBytes'>; source: ProjectSource | undefined }) {
  const box = useRef<HTMLSpanElement>(null);
  const near = useNearView(box, POSTER_NEAR_PX);
  const fromFile = useFootageClipSource(clip.path, clip.sizeBytes, near && source === undefined);
  const shown = source ?? fromFile;
  const poster = usePoster(shown ?? NO_SOURCE, near && shown !== undefined);
  return (
    <span ref={box} className="aiAnalysis__poster" aria-hidden="true">
      {poster && <img src={poster} alt="" />}
    </span>
  );
}
