// The one timeline clipboard of the running page, shared by every editor view it shows, and the
// number of clips it holds for the views that offer a paste.

import { useSyncExternalStore } from 'react';
import { TimelineClipboardStore } from '../clip_ops/timelineClipboard';

export const timelineClipboard = new TimelineClipboardStore();

export const useCopiedClipCount = (): number =>
  useSyncExternalStore(
    (listener) => timelineClipboard.subscribe(listener),
    () => timelineClipboard.copiedClipCount(),
  );
