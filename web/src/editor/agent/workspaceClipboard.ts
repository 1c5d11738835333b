// The assistant's use of the timeline clipboard: copying and cutting named or selected clips as the
// timeline's Copy and Cut do, and pasting at a time as its paste does. The clipboard is the page's
// one timeline clipboard, so a paste by the user afterwards pastes what the assistant copied.

import type { BridgeReply } from '../../assistant/bridgeLoop';
import type { ProjectSource } from '../../project/model/sources';
import { clipboardRecord } from '../clip_ops/timelineClipboard';
import { timelineClipboard } from '../workspace/clipboard';
import { copyClips, cutClips, pasteClips, type CommandContext, type CommandOutcome } from '../clip_ops/timelineCommands';

export interface ClipboardHost {
  projectId(): string;
  sources(): readonly ProjectSource[];
  context(): CommandContext;
  selectedIds(): readonly string[];
  knownIds(): ReadonlySet<string>;
  select(ids: readonly string[]): Promise<BridgeReply>;
  /** Lands a timeline outcome as one step; `pasted` lands it as a paste does. */
  land(outcome: CommandOutcome, pasted: boolean): Promise<boolean>;
}

type Verb = 'copy' | 'cut';

/** The clips an operation acts on: `clipIds`, else the selection; `clipId` alone unless it is among them. */
function wantedIds(args: Record<string, unknown>, host: ClipboardHost): string[] {
  const listed = (args.clipIds as string[] | undefined) ?? [...new Set(host.selectedIds())];
  const one = args.clipId as string | undefined;
  return one !== undefined && !listed.includes(one) ? [one] : listed;
}

/** Copying takes the clips over the named ones with them, as the timeline's Copy does. */
const holdsAll = (held: readonly string[], asked: readonly string[]) => asked.every((id) => held.includes(id));

export async function clipboardOperation(operation: string, args: Record<string, unknown>, host: ClipboardHost): Promise<BridgeReply> {
  if (operation === 'clipboard.paste') {
    const record = timelineClipboard.read();
    if (timelineClipboard.copiedClipCount() === 0 || !record) return { ok: false, message: 'The timeline clipboard is empty.' };
    const outcome = pasteClips(host.context(), record, host.sources(), args.at as number);
    if (outcome !== null && 'refused' in outcome) return { ok: false, message: 'reason' in outcome.refused ? outcome.refused.reason : 'The timeline clipboard is invalid.' };
    const before = host.knownIds();
    const firstClipId = outcome && 'selection' in outcome ? outcome.selection?.find((entry) => !before.has(entry.clipId))?.clipId : undefined;
    if (!(await host.land(outcome, true)) || firstClipId === undefined) return { ok: false, message: 'Pasting did not add any clips.' };
    return { ok: true, data: { firstClipId } };
  }
  const verb: Verb = operation === 'clipboard.cut' ? 'cut' : 'copy';
  const ids = wantedIds(args, host);
  const known = host.knownIds();
  if (ids.length === 0 || !ids.every((id) => known.has(id))) return { ok: false, message: `Select valid timeline clips to ${verb}.` };
  if (args.clipIds !== undefined) {
    const selected = await host.select(ids);
    if (!selected.ok) return { ok: false, message: 'The requested clip selection could not be applied.' };
  }
  const ctx = { ...host.context(), selection: ids.map((clipId) => ({ clipId, lane: null })) };
  const cut = verb === 'cut' ? cutClips(ctx, null) : null;
  const take = verb === 'copy' ? copyClips(ctx, null) : cut?.take;
  if (!take) return { ok: false, message: verb === 'copy' ? 'No timeline clips were copied.' : 'No timeline clips were cut.' };
  timelineClipboard.write(clipboardRecord(host.projectId(), host.sources(), take.entries));
  const stored = timelineClipboard.read();
  if (!stored) return { ok: false, message: 'The timeline clipboard could not be read.' };
  const held = [...new Set(stored.entries.map((entry) => entry.originalId.split('#')[0]!))];
  if (verb === 'copy' && !holdsAll(held, ids)) return { ok: false, message: 'The clipboard does not contain the requested timeline clips.' };
  if (verb === 'copy') return { ok: true, data: { copied: stored.entries.length } };
  if (!(await host.land(cut!.outcome, false))) return { ok: false, message: 'Clips were copied but the cut did not complete.' };
  return { ok: true, data: { cut: stored.entries.length, copied: stored.entries.length } };
}
