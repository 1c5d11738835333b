// One poll loop of the bridge: it claims the channel's one pending request (an editor or application
// request, or a visual plan), checks it, runs it and writes the result, one request at a time. It
// polls every 700 ms (plans 900 ms) while an assistant is active and every 3 seconds otherwise, and
// keeps its presence record fresh so the tool server knows it runs. The core also says when a
// request is published; the loop then runs at once (or once more after the run in flight), and
// the poll stays for whatever that word misses.

import { listen, type UnlistenFn } from '../core/event';
import { AgentActivity } from '../ui/agentActivity';
import { isAgentActive, noteAgentActivity } from './agentSessions';
import {
  agentRequestName,
  BRIDGE_ARRIVAL_EVENT,
  reportAgentResult,
  reportVisualPlan,
  takeAgentRequest,
  takeVisualPlan,
  visualPlanName,
  type BridgeArrival,
  type EditorResult,
} from './bridgeFiles';

export const CLOSED_BEFORE_ANSWER = 'Lumenquill closed this before the request could be answered.';
export const USER_TOOK_OVER = 'The user took over Lumenquill. Stop and wait until they resume AI.';

export type RequestCheck<R> = { ok: true; request: R } | { ok: false; error: string; requestId?: string };

export interface BridgeReply {
  ok: boolean;
  message?: string;
  data?: unknown;
  revision?: string;
  /** Runs only once the result file is written (closing the window, quitting). */
  afterReply?: () => void;
}

export interface BridgeChannel<R extends { requestId: string }> {
  key: string;
  check(raw: unknown, key: string): RequestCheck<R>;
  handle(request: R): Promise<BridgeReply>;
  /** The presence record of a loop the tool server looks for; a loop beside another keeps none. */
  writePresence?(): Promise<void>;
  clearPresence?(): Promise<void>;
}

/** The files a loop claims and answers, how often it looks while an assistant is active, and its closed sentence. */
export interface BridgeFiles {
  take(key: string): Promise<unknown>;
  report(key: string, result: EditorResult): Promise<void>;
  /** The name under which the key's request is published, as the core names an arrival. */
  published(key: string): string;
  activeTickMs: number;
  closed: string;
}

export const AGENT_REQUEST_FILES: BridgeFiles = {
  take: takeAgentRequest,
  report: reportAgentResult,
  published: agentRequestName,
  activeTickMs: 700,
  closed: CLOSED_BEFORE_ANSWER,
};
export const VISUAL_PLAN_FILES: BridgeFiles = {
  take: takeVisualPlan,
  report: reportVisualPlan,
  published: visualPlanName,
  activeTickMs: 900,
  closed: 'The project closed before the visual plan could be applied.',
};

const IDLE_TICK_MS = 3_000;
const ACTIVE_PRESENCE_MS = 2_000;
// Written at most this long apart, looked at every second: a record is at most about 7 s old, well
// inside the tool server's 10 s (8 s on 3 s ticks let it reach 11 s while the app ran).
const IDLE_PRESENCE_MS = 6_000;
const PRESENCE_CHECK_MS = 1_000;

/** Takes one request slot of the page's lock; none while the user has taken over. */
export function beginAgentRequest(): (() => void) | null {
  if (AgentActivity.get().paused) return null;
  AgentActivity.set({ requests: AgentActivity.get().requests + 1, serverWorking: true });
  let released = false;
  return () => {
    if (released) return;
    released = true;
    AgentActivity.set({ requests: AgentActivity.get().requests - 1 });
  };
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** The loops running in this page, so that closing the window can stop them all. */
const running = new Set<{ stop(): void; cleared(): Promise<void> }>();

/**
 * Stops every loop of the page and waits until their presence records are gone. The main window
 * calls it before it closes: the page is destroyed without unmounting, and a record left behind
 * would tell the tool server for another 10 s that Lumenquill still runs, so its requests would
 * wait for an answer that never comes.
 */
export async function stopBridgeLoops(): Promise<void> {
  const loops = [...running];
  for (const loop of loops) loop.stop();
  await Promise.all(loops.map((loop) => loop.cleared()));
}

export class AgentBridgeLoop<R extends { requestId: string }> {
  private stopped = false;
  private ticking = false;
  /** A request arrived while a tick ran: one more tick follows it at once. */
  private again = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private lastPresence = 0;
  private presenceTimer: ReturnType<typeof setInterval> | null = null;
  private presenceWrite: Promise<void> = Promise.resolve();
  private presenceCleared: Promise<void> = Promise.resolve();
  private arrivals: Promise<UnlistenFn | null> | null = null;
  private readonly onVisible = () => {
    if (document.visibilityState !== 'hidden') this.runNow();
  };
  private readonly onArrival = ({ payload }: { payload: BridgeArrival | null }) => {
    if (payload?.name === this.files.published(this.channel().key)) this.wake();
  };

  constructor(
    private readonly channel: () => BridgeChannel<R>,
    private readonly files: BridgeFiles = AGENT_REQUEST_FILES,
  ) {}

  start(): void {
    running.add(this);
    document.addEventListener('visibilitychange', this.onVisible);
    // The record is kept on its own clock, not the ticks': a request may run for minutes and a
    // take may be slow, and the tool server takes a record older than 10 s for a closed app.
    this.presenceTimer = setInterval(() => void this.freshenPresence(this.channel(), this.presenceEvery()), PRESENCE_CHECK_MS);
    // Without the core's word the loop only polls.
    this.arrivals = listen<BridgeArrival | null>(BRIDGE_ARRIVAL_EVENT, this.onArrival).catch((error: unknown) => {
      console.debug('[agent-bridge] arrivals', error);
      return null;
    });
    this.runNow();
  }

  stop(): void {
    this.stopped = true;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (this.presenceTimer !== null) clearInterval(this.presenceTimer);
    this.presenceTimer = null;
    document.removeEventListener('visibilitychange', this.onVisible);
    void this.arrivals?.then((unlisten) => unlisten?.()).catch(() => undefined);
    running.delete(this);
    // A record still being written would land after a removal made at once.
    const channel = this.channel();
    this.presenceCleared = this.presenceWrite.then(() => channel.clearPresence?.()).catch(() => undefined);
  }

  /** Settles once the presence record of a stopped loop is removed. */
  cleared(): Promise<void> {
    return this.presenceCleared;
  }

  private runNow(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    void this.tick();
  }

  /** A request was published: run now, or once more after the tick in flight (never beside it). */
  private wake(): void {
    if (this.stopped) return;
    if (this.ticking) this.again = true;
    else this.runNow();
  }

  private schedule(): void {
    if (this.stopped || this.timer !== null) return;
    this.timer = setTimeout(
      () => {
        this.timer = null;
        void this.tick();
      },
      isAgentActive() ? this.files.activeTickMs : IDLE_TICK_MS,
    );
  }

  private async tick(): Promise<void> {
    if (this.stopped || this.ticking) return;
    this.ticking = true;
    try {
      await this.runOne();
    } catch (error) {
      console.warn('[agent-bridge] request failed', error);
    } finally {
      this.ticking = false;
      if (this.again && !this.stopped) {
        this.again = false;
        this.runNow();
      } else {
        this.schedule();
      }
    }
  }

  private presenceEvery(): number {
    return isAgentActive() ? ACTIVE_PRESENCE_MS : IDLE_PRESENCE_MS;
  }

  private async freshenPresence(channel: BridgeChannel<R>, every: number): Promise<void> {
    if (this.stopped) return;
    if (!channel.writePresence || (this.lastPresence !== 0 && Date.now() - this.lastPresence < every)) return;
    this.lastPresence = Date.now();
    this.presenceWrite = channel.writePresence().catch((error: unknown) => console.debug('[agent-bridge] presence', error));
    await this.presenceWrite;
  }

  private async runOne(): Promise<void> {
    const channel = this.channel();
    await this.freshenPresence(channel, this.presenceEvery());
    const raw = await this.files.take(channel.key);
    if (raw === undefined) return;
    noteAgentActivity();
    const checked = channel.check(raw, channel.key);
    if (!checked.ok) {
      if (checked.requestId !== undefined)
        await this.files.report(channel.key, { requestId: checked.requestId, ok: false, message: checked.error });
      return;
    }
    const reply = await this.run(channel, checked.request);
    const { afterReply, ...fields } = reply;
    const result: EditorResult = { requestId: checked.request.requestId, ...definedFields(fields) };
    await this.files.report(channel.key, result);
    noteAgentActivity();
    if (reply.ok) afterReply?.();
  }

  private async run(channel: BridgeChannel<R>, request: R): Promise<BridgeReply> {
    if (this.stopped) return { ok: false, message: this.files.closed };
    const release = beginAgentRequest();
    if (!release) return { ok: false, message: USER_TOOK_OVER };
    try {
      return await channel.handle(request);
    } catch (error) {
      return { ok: false, message: errorText(error) };
    } finally {
      release();
    }
  }
}

/** The result's fields without the undefined ones, "ok" first. */
function definedFields(reply: Omit<BridgeReply, 'afterReply'>): Omit<EditorResult, 'requestId'> {
  const result: Omit<EditorResult, 'requestId'> = { ok: reply.ok };
  if (reply.message !== undefined) result.message = reply.message;
  if (reply.data !== undefined) result.data = reply.data;
  if (reply.revision !== undefined) result.revision = reply.revision;
  return result;
}
