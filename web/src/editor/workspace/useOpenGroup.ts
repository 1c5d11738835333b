// The group opened for editing its members one by one. It belongs to the open project's view, not
// to its edit: no undo step records it, and it closes by itself once no clip of that group remains
// (the group was ungrouped, deleted or undone away).

import { useCallback, useEffect, useState } from 'react';
import type { ProjectClip } from '../../project/model/clips';

/** The open group while some clip still belongs to it, else null. */
export function openGroupOf(openGroupId: string | null, clips: readonly ProjectClip[], lifted: readonly ProjectClip[]): string | null {
  const member = (c: ProjectClip) => c.linkGroupId === openGroupId;
  return openGroupId !== null && (clips.some(member) || lifted.some(member)) ? openGroupId : null;
}

export interface OpenGroup {
  openGroupId: string | null;
  /** Opens a group (null closes the open one). */
  handleOpenGroup(groupId: string | null): void;
}

export function useOpenGroup(clips: readonly ProjectClip[], lifted: readonly ProjectClip[]): OpenGroup {
  const [wanted, setWanted] = useState<string | null>(null);
  const openGroupId = openGroupOf(wanted, clips, lifted);
  // Once gone, it stays closed even when an undo brings the group back.
  useEffect(() => {
    if (wanted !== null && openGroupId === null) setWanted(null);
  }, [wanted, openGroupId]);
  const handleOpenGroup = useCallback((groupId: string | null) => setWanted(groupId), []);
  return { openGroupId, handleOpenGroup };
}
