#!/usr/bin/env node
// The smallest server a user could write on the official MCP SDK: stdio, one tool, nothing else.
// bench/agent_roundtrip starts it beside the tool server. Given a file holding a "tools" array
// (one entry a line, as tests/agent/data/tools_list.json), it lists those entries instead, so that
// "tools/list" can be timed on the same catalog.
//   server.mjs [tools file]
import { readFileSync } from "node:fs";
import { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";
import { StdioServerTransport } from "@modelcontextprotocol/sdk/server/stdio.js";
import { ListToolsRequestSchema } from "@modelcontextprotocol/sdk/types.js";

const server = new McpServer({ name: "baseline", version: "1.0.0" });
const toolsFile = process.argv[2];
if (toolsFile) {
  const tools = JSON.parse(readFileSync(toolsFile, "utf8"));
  server.server.registerCapabilities({ tools: {} });
  server.server.setRequestHandler(ListToolsRequestSchema, async () => ({ tools }));
} else {
  server.registerTool("echo", { description: "Answers with its text" }, async () => ({
    content: [{ type: "text", text: "ok" }],
  }));
}
await server.connect(new StdioServerTransport());
