// Fills the main window's assistant entries: the host of the bridge and status card, the names of
// the connected assistants for the title bar, the lock and the leave guard for the menus, and the
// AI dialogs (the guide, the connect dialog and the example prompts). Imported by the page entry
// before the frame.

import { projectStore } from '../shell/useProjectStore';
import { appSlots, serviceSlots, type AgentWorkView } from '../shell/slots';
import { guardLeave } from './leaveGuard';
import { useAgentWorkState } from './useAgentWork';

function useAgentWorkView(): AgentWorkView {
  const work = useAgentWorkState();
  return {
    locked: work.locked,
    leaveGuard: (action) =>
      guardLeave(action, {
        projectOpen: projectStore().getState().current !== null,
        working: work.working !== null,
        paused: work.activity.paused,
        agentName: work.working?.name ?? null,
      }),
  };
}

appSlots.assistantHost = () => import('./AssistantHost');
// The loops' module is loaded by then whenever a loop runs.
appSlots.leaveAssistantBridge = async () => (await import('./bridgeLoop')).stopBridgeLoops();
appSlots.useConnectedAssistants = () => useAgentWorkState().connectedNames;
appSlots.dialogs.connectAi = () => import('./ConnectAiDialog');
appSlots.dialogs.mcp = () => import('./McpDialog');
appSlots.dialogs.prompts = () => import('./PromptsDialog');
serviceSlots.useAgentWork = useAgentWorkView;
