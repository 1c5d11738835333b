// A video element playing one file at a time: the address is attached when it changes, and the
// element lets go of the file (paused, emptied) when it changes again or the element goes, so an
// old file's decoder does not linger. Whether the element could not take the address is reported.

import { useEffect, useState, type RefObject } from 'react';

export function useVideoSource(video: RefObject<HTMLVideoElement | null>, url: string | null, logPrefix: string): [boolean, (failed: boolean) => void] {
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    const element = video.current;
    if (!element || !url) return;
    setFailed(false);
    try {
      element.src = url;
      element.currentTime = 0;
    } catch (error) {
      console.warn(`${logPrefix} could not attach the file`, error);
      setFailed(true);
    }
    return () => {
      element.pause();
      element.removeAttribute('src');
      element.load();
    };
  }, [video, url, logPrefix]);
  return [failed, setFailed];
}
