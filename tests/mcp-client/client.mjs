// Usage: node client.mjs PELLORA_BINARY SOCKET_PATH
// Starts the relay the way an MCP host does (a stdio server), goes through initialize,
// tools/list, one tools/call and a ping with the SDK's own client, and prints what it saw as one
// JSON object. Any failure of the SDK (a rejected reply, a schema it can't read) exits non-zero.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [binary, socketPath] = process.argv.slice(2);
if (!binary || !socketPath) {
  console.error("usage: node client.mjs PELLORA_BINARY SOCKET_PATH");
  process.exit(2);
}

const transport = new StdioClientTransport({
  command: binary,
  args: ["--mcp-bridge", socketPath],
  stderr: "inherit",
});
const client = new Client({ name: "pellora-interop-test", version: "1.0.0" });

try {
  await client.connect(transport);
  const listed = await client.listTools();
  const called = await client.callTool({
    name: "task_step",
    arguments: { step: 2, status: "done", note: "Checked the inbox." },
  });
  await client.ping();
  console.log(
    JSON.stringify({
      serverInfo: client.getServerVersion(),
      capabilities: client.getServerCapabilities(),
      tools: listed.tools.map((t) => t.name),
      askUserRequired: listed.tools.find((t) => t.name === "ask_user")?.inputSchema?.required,
      called,
    }),
  );
  await client.close();
} catch (error) {
  console.error(`MCP client failed: ${error?.stack ?? error}`);
  process.exit(1);
}
