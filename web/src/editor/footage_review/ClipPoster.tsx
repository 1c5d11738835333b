// A clip tile's poster: made from a clip the project holds, once its tile comes within 600 px of
// the visible area; other clips show an empty frame.

import { useRef } from 'react';
import { usePoster } from '../../media/usePoster';
import type { ProjectSource } from '../../project/model/sources';
import { useNearView } from '../media_pool/MediaCard';

const POSTER_NEAR_PX = 600;
const NO_SOURCE: ProjectSource = { id: '', sourcePath: '', proxyPath: '', info: { duration: 0, hasVideo: false } };

/** The poster of a clip the project holds, made once its tile comes near the visible area. */
export function ClipPoster({ source }: { source: ProjectSource | undefined }) {
  const box = useRef<HTMLSpanElement>(null);
  const near = useNearView(box, POSTER_NEAR_PX);
  const poster = usePoster(source ?? NO_SOURCE, near && source !== undefined);
  return (
    <span ref={box} className="aiAnalysis__poster" aria-hidden="true">
      {poster && <img src={poster} alt="" />}
    </span>
  );
}
