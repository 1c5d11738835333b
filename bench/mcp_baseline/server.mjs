#!/usr/bin/env node
// The smallest server a user could write on the official MCP SDK: stdio, one tool, nothing else.
// bench/agent_roundtrip starts it beside the tool server.
import { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";
import { StdioServerTransport } from "@modelcontextprotocol/sdk/server/stdio.js";

const server = new McpServer({ name: "baseline", version: "1.0.0" });
server.registerTool("echo", { description: "Answers with its text" }, async () => ({
  content: [{ type: "text", text: "ok" }],
}));
await server.connect(new StdioServerTransport());
