import { describe, expect, it } from 'vitest';
import { hookConfig, setupPrompt, setupPromptValues } from './setupPrompt';

describe('setupPromptValues', () => {
  it('quotes the path for each place it goes', () => {
    const values = setupPromptValues("/home/o'neil/mcp/lumenquill-agent");
    expect(values.shell).toBe(`'/home/o'\\''neil/mcp/lumenquill-agent'`);
    // With a single quote in the path TOML takes the JSON string form.
    expect(values.toml).toBe(`"/home/o'neil/mcp/lumenquill-agent"`);
    expect(setupPromptValues('/opt/lq agent').toml).toBe(`'/opt/lq agent'`);
  });

  it('doubles backslashes in the JSON forms only', () => {
    const path = 'C:\\Users\\A\\lumenquill-agent';
    const values = setupPromptValues(path);
    expect(values.path).toBe(path);
    expect(values.json).toBe('"C:\\\\Users\\\\A\\\\lumenquill-agent"');
    expect(values.config).toBe(
      ['{', '  "mcpServers": {', '    "lumenquill": {', `      "command": ${values.json},`, '      "args": []', '    }', '  }', '}'].join('\n'),
    );
    expect(JSON.parse(values.vscode)).toEqual({ servers: { lumenquill: { type: 'stdio', command: path } } });
  });
});

describe('hookConfig', () => {
  it('reports turns through record_turn_state, the tool name only when working', () => {
    const claude = JSON.parse(hookConfig('claude')).hooks;
    const codex = JSON.parse(hookConfig('codex')).hooks;
    expect(Object.keys(claude)).toEqual(['PostToolUse', 'PreToolUse', 'Stop', 'UserPromptSubmit', 'PostToolUseFailure', 'StopFailure', 'SessionEnd']);
    expect(Object.keys(codex)).toEqual(['PostToolUse', 'PreToolUse', 'Stop', 'UserPromptSubmit', 'Interrupt']);
    expect(claude.PostToolUse).toEqual([
      {
        matcher: '^mcp__lumenquill__',
        hooks: [{ type: 'mcp_tool', server: 'lumenquill', tool: 'record_turn_state', input: { sessionId: '${session_id}', state: 'working', toolName: '${tool_name}' }, timeout: 2 }],
      },
      {
        matcher: 'AskUserQuestion|ExitPlanMode',
        hooks: [{ type: 'mcp_tool', server: 'lumenquill', tool: 'record_turn_state', input: { sessionId: '${session_id}', state: 'resumed' }, timeout: 2 }],
      },
    ]);
    expect(codex.PreToolUse[0].matcher).toBe('request_user_input');
    expect(codex.Stop).toEqual([{ hooks: [expect.objectContaining({ input: { sessionId: '${session_id}', state: 'stopped' } })] }]);
  });
});

describe('setupPrompt', () => {
  it('frames the instructions with the client notes and hooks, each config on one line', () => {
    const prompt = setupPrompt('/d/mcp/lumenquill-agent', 'INSTRUCTIONS');
    const lines = prompt.split('\n');
    expect(lines.slice(0, 3)).toEqual(['Use the client-specific connection notes below if they cover your AI app.', '', 'INSTRUCTIONS']);
    expect(lines).toContain('{"mcp":{"servers":{"lumenquill":{"type":"local","command":["/d/mcp/lumenquill-agent"]}}}}');
    expect(lines).toContain(hookConfig('claude'));
    expect(lines).toContain(hookConfig('codex'));
  });
});
