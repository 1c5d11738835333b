// Whether an element is close enough to the visible area to be worth filling: a list's tiles make
// their pictures only as they come near, so a long list does not make them all at once.

import { useEffect, useState, type RefObject } from 'react';

/** Whether the element is within `margin` px of the visible area (always, where that cannot be told). */
export function useNearView(element: RefObject<HTMLElement | null>, margin: number): boolean {
  const [near, setNear] = useState(typeof IntersectionObserver === 'undefined');
  useEffect(() => {
    const target = element.current;
    if (!target || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver((entries) => setNear(entries.some((entry) => entry.isIntersecting)), {
      rootMargin: `${margin}px`,
    });
    observer.observe(target);
    return () => observer.disconnect();
  }, [element, margin]);
  return near;
}
