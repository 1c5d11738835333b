// The record through which every pane reads the open project and calls the page's commands. The
// page hands its members in groups; each group keeps its identity while its members do, so a pane
// that reads one group does not redraw when another changes.

import { createContext, useContext, useRef } from 'react';
import { sameList } from '../../project/model/values';

export const WORKSPACE_OUTSIDE = 'useWorkspace must be used within WorkspaceContext';

type Members = Record<string, unknown>;

export function sameMembers(a: Members, b: Members): boolean {
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => Object.is(a[key], b[key]) && key in b);
}

/** The record of the last render while every member is the same value. */
export function useStableRecord<T extends Members>(record: T): T {
  const kept = useRef(record);
  if (!sameMembers(kept.current, record)) kept.current = record;
  return kept.current;
}

/** The list of the last render while it holds the same values in the same order. */
export function useStableList<L extends readonly unknown[]>(list: L): L {
  const kept = useRef(list);
  if (!sameList(kept.current, list)) kept.current = list;
  return kept.current;
}

export interface NestedGroups<S extends Members, M extends Members> {
  selection: S;
  mediaCommands: M;
}

/**
 * The merged record: the nested groups stay members by their names, and the members of each are
 * also read at the top level, beside the page's other props.
 */
export function buildWorkspaceContext<S extends Members, M extends Members, P extends Members>(
  groups: NestedGroups<S, M>,
  props: P,
): S & M & P & NestedGroups<S, M> {
  return { ...groups.selection, ...groups.mediaCommands, ...props, ...groups };
}

export const WorkspaceContext = createContext<unknown>(null);

/** The workspace record; only panes inside the editor layout can read it. */
export function useWorkspaceRecord<T>(): T {
  const value = useContext(WorkspaceContext);
  if (value === null) throw new Error(WORKSPACE_OUTSIDE);
  return value as T;
}
