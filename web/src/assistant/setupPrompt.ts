// The setup prompt the user pastes into their AI app: it asks the app to register the installed
// tool server as the local MCP server "lumenquill" and, where the app has lifecycle hooks, to
// report its turns through "record_turn_state". Only the instructions in the middle follow the
// interface language; the frame around them is English everywhere.

export const SERVER_NAME = 'lumenquill';

export interface SetupPromptValues {
  name: string;
  path: string;
  shell: string;
  json: string;
  toml: string;
  config: string;
  vscode: string;
}

const pretty = (value: unknown) => JSON.stringify(value, null, 2).replace(/\[\n\s*\]/g, '[]');

export function setupPromptValues(path: string): SetupPromptValues {
  const json = JSON.stringify(path);
  return {
    name: SERVER_NAME,
    path,
    // POSIX shells: single quotes keep every character, a single quote itself is closed and escaped.
    shell: `'${path.replaceAll("'", `'\\''`)}'`,
    json,
    toml: path.includes("'") ? json : `'${path}'`,
    config: pretty({ mcpServers: { [SERVER_NAME]: { command: path, args: [] } } }),
    vscode: pretty({ servers: { [SERVER_NAME]: { type: 'stdio', command: path } } }),
  };
}

type TurnState = 'working' | 'waiting' | 'resumed' | 'stopped';
const MCP_MATCHER = '^mcp__lumenquill__';

function hook(state: TurnState, matcher?: string) {
  const input: Record<string, string> = { sessionId: '${session_id}', state };
  if (state === 'working') input.toolName = '${tool_name}';
  const entry = { type: 'mcp_tool', server: SERVER_NAME, tool: 'record_turn_state', input, timeout: 2 };
  return matcher === undefined ? { hooks: [entry] } : { matcher, hooks: [entry] };
}

export function hookConfig(app: 'claude' | 'codex'): string {
  const questions = app === 'claude' ? 'AskUserQuestion|ExitPlanMode' : 'request_user_input';
  const afterTool = [hook('working', MCP_MATCHER), hook('resumed', questions)];
  const hooks: Record<string, unknown[]> = {
    PostToolUse: afterTool,
    PreToolUse: [hook('waiting', questions)],
    Stop: [hook('stopped')],
    UserPromptSubmit: [hook('stopped')],
  };
  if (app === 'claude') {
    hooks.PostToolUseFailure = afterTool;
    hooks.StopFailure = [hook('stopped')];
    hooks.SessionEnd = [hook('stopped')];
  } else {
    hooks.Interrupt = [hook('stopped')];
  }
  return JSON.stringify({ hooks });
}

/** The whole prompt around the translated instructions (already filled with the values). */
export function setupPrompt(path: string, instructions: string): string {
  const opencode2 = JSON.stringify({ mcp: { servers: { [SERVER_NAME]: { type: 'local', command: [path] } } } });
  const copilot = JSON.stringify({
    mcpServers: { [SERVER_NAME]: { type: 'stdio', command: path, args: [], tools: ['*'] } },
  });
  return [
    'Use the client-specific connection notes below if they cover your AI app.',
    '',
    instructions,
    '',
    'Client-specific connection notes (use these in steps 2 and 3):',
    '- OpenCode 2: merge the following into your user opencode.json or opencode.jsonc. The earlier OpenCode example is for OpenCode 1.',
    opencode2,
    '- GitHub Copilot (Copilot harness in VS Code, local Copilot app, or CLI): merge the following into the user mcp-config.json under COPILOT_HOME, default ~/.copilot. In VS Code you can also use Chat: Open Customizations → MCP Servers → Add Server → Command (stdio) → Global → Copilot Global. The earlier VS Code example is for the older Local harness.',
    copilot,
    '- Google Antigravity: use MCP Servers in Customizations (App), Manage MCP Servers (IDE), or /mcp (CLI). In raw config, merge the mcpServers JSON above into the user mcp_config.json.',
    '- ZCode: go to Settings → MCP Servers → New MCP Server. Pick User scope and stdio, then enter the name and command from above. Full configuration mode also accepts the mcpServers JSON above.',
    '- DeepSeek Harness: add a local stdio server in MCP settings, or use the dsh-mcp-client configuration for your profile. Enter the same name and executable path with no arguments.',
    '',
    "Lumenquill's executable must run on the same computer as the editor. Use a local session for an AI app that also offers cloud, remote, or container sessions.",
    '',
    "5. Keep Lumenquill's activity outline in sync with this AI app's turn status. If this app supports MCP tool hooks, merge only the hook configuration for this app below. Keep all unrelated settings and hooks. Add each Lumenquill hook only once. If the app needs a restart to pick up the new settings or needs the user to review hooks, tell them at the end.",
    '',
    'Claude Code (user settings, ~/.claude/settings.json):',
    hookConfig('claude'),
    '',
    'Codex (user hooks.json in CODEX_HOME, default ~/.codex/hooks.json, or the existing user hooks in config.toml). Review the hooks in Settings → Hooks or /hooks:',
    hookConfig('codex'),
    '',
    "Other apps can use Lumenquill without configuring activity hooks. If the app can call record_turn_state from lifecycle hooks on the same MCP connection, use the app's session ID to report working after a Lumenquill call, waiting for a blocking structured question, resumed after the answer, and stopped when the turn ends. Use only actual lifecycle events. Command hooks that launch a separate MCP process can’t update the original connection.",
  ].join('\n');
}
