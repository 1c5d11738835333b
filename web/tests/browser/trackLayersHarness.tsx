// The track layers of the preview on their own, for a test in a real browser: the pictures of a
// project's other tracks at a time, with the transitions between two pictures of one track, drawn
// into a frame of the given size from pictures given by address.

import { createRoot } from 'react-dom/client';
import type { LiftedClip } from '../../src/project/model/clips';
import type { ProjectSource } from '../../src/project/model/sources';
import { TrackLayers, trackPiecesAt } from '../../src/editor/stage/TrackLayers';
import { trackTransitionSpans, trackTransitionsAt } from '../../src/editor/stage/trackLook';

export function mountTrackLayers({ lifted, sources, urls, time, width, height }: { lifted: LiftedClip[]; sources: ProjectSource[]; urls: Record<string, string>; time: number; width: number; height: number }) {
  const frame = document.createElement('div');
  frame.className = 'videoPictureViewport';
  Object.assign(frame.style, { position: 'relative', width: `${width}px`, height: `${height}px` });
  document.body.append(frame);
  const byId = new Map(sources.map((source) => [source.id, source]));
  createRoot(frame).render(
    <TrackLayers
      pieces={trackPiecesAt(lifted, byId, time)}
      transitions={trackTransitionsAt(trackTransitionSpans(lifted, byId), time)}
      urlFor={(id) => urls[id] ?? null}
      playing={false}
      muted
      heard={new Map()}
      lowest={0}
      time={time}
    />,
  );
}
