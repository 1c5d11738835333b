// The editor's panels as an assistant reads and sets them: the left view and its fold, the
// Inspector's fold, the timeline's caption lane and the media pool's cards per row. These are view settings of the application,
// not edits of the project.

import type { BridgeReply } from '../../assistant/bridgeLoop';
import { notifyStoredChange } from '../../prefs/storage';
import { editorPanels, wantedPanels, type PanelState } from '../workspace/layoutModel';
import { mediaPoolPrefs } from '../workspace/poolModel';
import { captionLanePrefs } from '../../prefs/preferences';

const SETTLE_LIMIT_MS = 1_500;
const SETTLE_POLL_MS = 10;

function panelsNow(): Record<string, unknown> {
  const panels = editorPanels()?.get();
  return {
    left: panels ? { view: panels.view, collapsed: panels.leftCollapsed } : null,
    inspectorCollapsed: panels?.inspectorCollapsed ?? null,
    captionLane: captionLanePrefs.load().show,
    mediaCardsPerRow: mediaPoolPrefs.load().columns,
  };
}

const same = (a: PanelState, b: PanelState) => a.view === b.view && a.leftCollapsed === b.leftCollapsed && a.inspectorCollapsed === b.inspectorCollapsed;

export async function panelsOperation(args: Record<string, unknown>, setting: boolean, sleep: (ms: number) => Promise<unknown>): Promise<BridgeReply> {
  if (!setting) return { ok: true, data: panelsNow() };
  const change = args as Partial<PanelState> & { mediaCardsPerRow?: number; captionLane?: boolean };
  const { mediaCardsPerRow, captionLane, ...fold } = change;
  const panels = editorPanels();
  if (Object.keys(fold).length > 0) {
    if (!panels) return { ok: false, message: 'The activity panel is not ready.' };
    const wanted = wantedPanels(panels.get(), fold);
    panels.set(fold);
    for (let waited = 0; waited < SETTLE_LIMIT_MS && !same(panels.get(), wanted); waited += SETTLE_POLL_MS) await sleep(SETTLE_POLL_MS);
    if (!same(panels.get(), wanted)) return { ok: false, message: 'The requested panel state did not settle.' };
  }
  if (captionLane !== undefined) {
    captionLanePrefs.save({ show: captionLane });
    notifyStoredChange(captionLanePrefs.key);
  }
  if (mediaCardsPerRow !== undefined) {
    mediaPoolPrefs.save({ ...mediaPoolPrefs.load(), columns: mediaCardsPerRow });
    notifyStoredChange(mediaPoolPrefs.key);
  }
  return { ok: true, data: panelsNow() };
}
