// The assistant link of the main window: the application-level bridge loop, the sessions poller,
// a fresh start without the pause left by an earlier run, the input lock while an assistant
// works, the glow, the status card with the footage review it opens, and the question before
// leaving a project an assistant edits.

import { lazy, Suspense, useEffect, useMemo, useRef } from 'react';
import { isDesktop } from '../core';
import { FolderChain } from '../project/store/projectFolders';
import { projectStore } from '../shell/useProjectStore';
import { serviceSlots, type AssistantHostProps, type FootageReviewGlance, type RecordingFlowView } from '../shell/slots';
import { handleAppRequest } from './appCommands';
import { checkAppRequest, type AppRequest } from './appRequestCheck';
import { clearAppPresence, setAgentPaused, writeAppPresence } from './bridgeFiles';
import { AgentBridgeLoop, type BridgeChannel } from './bridgeLoop';
import { AgentGlow } from '../ui/AgentGlow';
import { useAgentInputLock } from './agentInputLock';
import { AgentLeaveDialog } from './AgentLeaveDialog';
import { AgentStatusCard } from './AgentStatusCard';
import { useFootageReviewOpen, useReviewTarget } from './footageReviewOpen';
import { useAgentSessionsPolling, useAgentWorkState } from './useAgentWork';
import { useSnackbar } from '../ui/snackbar';
import { recordUsage } from '../shell/usage';
import './assistant.css';

export const APP_CHANNEL = '_app';

const footageReview = serviceSlots.footageReview;
const useNoGlance = (): FootageReviewGlance | null => null;
const useNoRecordingFlow = (): RecordingFlowView | null => null;
const useRecordingFlow = serviceSlots.useRecordingFlow ?? useNoRecordingFlow;
const useReviewGlance = footageReview?.useGlance ?? useNoGlance;
const ReviewOverlay = footageReview ? lazy(footageReview.overlay) : null;

export default function AssistantHost({ view, showView }: AssistantHostProps) {
  const work = useAgentWorkState();
  useAgentSessionsPolling();
  // The loop always runs the handler of the latest render.
  const notices = useSnackbar();
  const recordingFlow = useRecordingFlow();
  const latest = useRef({ view, showView, notices, recordingFlow });
  latest.current = { view, showView, notices, recordingFlow };

  useEffect(() => {
    if (!isDesktop()) return;
    // A new run never starts paused. The page starts unpaused already, so only the file goes; going
    // through the pause chain would lock the page for a moment at every start.
    setAgentPaused(false).catch((error: unknown) => console.warn('[agent-pause] clear', error));
    const folders = new FolderChain();
    const channel: BridgeChannel<AppRequest> = {
      key: APP_CHANNEL,
      check: checkAppRequest,
      handle: (request) =>
        handleAppRequest(request, {
          store: projectStore(),
          folders,
          view: () => latest.current.view,
          showView: (next) => latest.current.showView(next),
          notices: latest.current.notices,
          openCameraRecorder: latest.current.recordingFlow ? () => latest.current.recordingFlow?.start('camera') : undefined,
        }),
      writePresence: writeAppPresence,
      clearPresence: clearAppPresence,
    };
    const loop = new AgentBridgeLoop(() => channel);
    loop.start();
    return () => loop.stop();
  }, []);

  // Each assistant is counted once per run of the page, the first time it connects.
  const counted = useRef(new Set<string>());
  useEffect(() => {
    for (const name of work.connectedNames) {
      const item = name.trim().toLowerCase();
      if (counted.current.has(item)) continue;
      counted.current.add(item);
      recordUsage('agent_connect', { item });
    }
  }, [work.connectedNames]);

  const focus = useReviewTarget();
  const glance = useReviewGlance(focus?.folder ?? null, focus?.working ?? false);
  const reviewing = useMemo(() => (focus && glance ? { focus, review: glance } : null), [focus, glance]);
  // The overlay's module loads when it first opens and then stays, for its closing animation.
  const reviewOpened = useRef(false);
  if (useFootageReviewOpen()) reviewOpened.current = true;

  useAgentInputLock(work.locked);
  const glowing = work.locked || (!work.activity.paused && work.turnActive);
  return (
    <>
      <AgentGlow active={glowing} />
      <AgentStatusCard work={work} reviewing={reviewing} />
      {ReviewOverlay && reviewOpened.current && (
        <Suspense fallback={null}>
          <ReviewOverlay />
        </Suspense>
      )}
      <AgentLeaveDialog />
    </>
  );
}
