// Tells the editor whether its project is one the user has just created (new-project commands and
// a new recording's project; never a project an assistant asked for). The ids that existed before
// the create began pick out the new one as soon as it is open, even before the create resolves.

export interface MarkState {
  /** Project ids that existed before the user's create began; null when no create is pending. */
  before: ReadonlySet<string> | null;
  marked: string | null;
}

export const NO_MARK: MarkState = { before: null, marked: null };

export const beginCreate = (state: MarkState, existing: readonly string[]): MarkState => ({
  ...state,
  before: new Set(existing),
});

export const createSucceeded = (_state: MarkState, projectId: string): MarkState => ({ before: null, marked: projectId });
export const createFailed = (state: MarkState): MarkState => ({ before: null, marked: state.marked });

/** The state after a render in which `current` is open in the editor (null when the editor is closed). */
export function markOnRender(state: MarkState, current: string | null): MarkState {
  let { before, marked } = state;
  if (current === null || marked !== current) marked = null;
  if (before !== null && current !== null && !before.has(current)) {
    marked = current;
    before = null;
  }
  return before === state.before && marked === state.marked ? state : { before, marked };
}
