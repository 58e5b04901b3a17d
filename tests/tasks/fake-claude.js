#!/usr/bin/env node
// A stand-in for Claude Code in the task tests, installed as "claude" in a temporary HOME. It checks
// the 24 arguments of a task run and reads the prompt from standard input, starts the MCP server of its --mcp-config over stdio as Claude
// Code does (here: `pellora --mcp-bridge <socket>`), then plays $HOME/fake-claude/scenario.json:
// tool calls through that server, stream-json lines on standard output, text on standard error,
// and how it ends. What it saw goes to $HOME/fake-claude/record.json after every step.
"use strict";

const fs = require("fs");
const path = require("path");
const { spawn } = require("child_process");

const dir = path.join(process.env.HOME, "fake-claude");
const scenario = JSON.parse(fs.readFileSync(path.join(dir, "scenario.json"), "utf8"));
const args = process.argv.slice(2);

const record = {
  args,
  cwd: process.cwd(),
  env: { PATH: process.env.PATH ?? null, MCP_TOOL_TIMEOUT: process.env.MCP_TOOL_TIMEOUT ?? null },
  prompt: fs.readFileSync(0, "utf8"),
  tools: [],
  results: [],
};
function save() {
  fs.writeFileSync(path.join(dir, "record.json"), JSON.stringify(record));
}
function fail(message) {
  record.failure = message;
  save();
  writeAll(2, message + "\n");
  process.exit(2);
}
// The fixed arguments of a task run, by position (0-based).
const fixed = {
  0: "-p", 1: "--model", 3: "--output-format", 4: "stream-json", 5: "--verbose",
  6: "--append-system-prompt", 8: "--mcp-config", 10: "--strict-mcp-config", 11: "--allowedTools",
  12: "mcp__pellora", 13: "Read", 14: "Glob", 15: "Grep", 16: "WebFetch", 17: "WebSearch", 18: "TodoWrite",
  19: "--permission-prompt-tool", 20: "mcp__pellora__approve", 21: "--max-turns", 22: "120",
  23: "--no-session-persistence",
};
if (args.length !== 24) fail(`fake claude: expected 24 arguments, got ${args.length}`);
for (const [i, want] of Object.entries(fixed))
  if (args[i] !== want) fail(`fake claude: argument ${Number(i) + 1} is ${JSON.stringify(args[i])}, not ${want}`);

let config;
try {
  config = JSON.parse(args[9]);
} catch {
  fail("fake claude: --mcp-config isn't JSON");
}
const server = config?.mcpServers?.pellora;
if (!server || server.type !== "stdio" || typeof server.command !== "string" || !Array.isArray(server.args))
  fail("fake claude: no stdio server \"pellora\" in --mcp-config");

// The MCP server, started exactly as configured; its standard error is ours.
const child = spawn(server.command, server.args, { stdio: ["pipe", "pipe", "inherit"] });
child.on("exit", (code) => {
  record.serverExit = code;
  save();
});
const pending = new Map();
let nextId = 1;
let buffer = "";
child.stdout.setEncoding("utf8");
child.stdout.on("data", (chunk) => {
  buffer += chunk;
  for (let nl; (nl = buffer.indexOf("\n")) >= 0; ) {
    const line = buffer.slice(0, nl);
    buffer = buffer.slice(nl + 1);
    if (!line) continue;
    const message = JSON.parse(line);
    const resolve = pending.get(message.id);
    if (resolve) {
      pending.delete(message.id);
      resolve(message);
    }
  }
});
function send(message) {
  child.stdin.write(JSON.stringify(message) + "\n");
}
function request(method, params) {
  const id = nextId++;
  send({ jsonrpc: "2.0", id, method, params });
  return new Promise((resolve) => pending.set(id, resolve));
}
// Written straight to the descriptors, never through process.stdout: output must not be lost when
// the process exits right after it.
function writeAll(fd, text) {
  const bytes = Buffer.from(text, "utf8");
  for (let done = 0; done < bytes.length; ) {
    try {
      done += fs.writeSync(fd, bytes, done);
    } catch (error) {
      if (error.code !== "EAGAIN") throw error;
    }
  }
}
const print = (object) => writeAll(1, JSON.stringify(object) + "\n");

async function main() {
  const init = await request("initialize", {
    protocolVersion: "2025-06-18",
    capabilities: {},
    clientInfo: { name: "fake-claude", version: "1.0.0" },
  });
  record.serverInfo = init.result?.serverInfo ?? null;
  send({ jsonrpc: "2.0", method: "notifications/initialized" });
  const listed = await request("tools/list", {});
  record.tools = (listed.result?.tools ?? []).map((t) => t.name);
  save();

  for (const step of scenario) {
    if (step.call !== undefined) {
      print({ type: "assistant", message: { content: [{ type: "tool_use", name: "mcp__pellora__" + step.call, input: step.arguments ?? {} }] } });
      const reply = await request("tools/call", { name: step.call, arguments: step.arguments ?? {} });
      record.results.push(reply.result ?? { rpcError: reply.error });
    } else if (step.print !== undefined) {
      print(step.print);
    } else if (step.raw !== undefined) {
      writeAll(1, step.raw);
    } else if (step.flood !== undefined) {
      for (let i = 0; i < step.flood; i++)
        print({ type: "assistant", message: { content: [{ type: "text", text: `Working on part ${i} ` + "x".repeat(80) }] } });
    } else if (step.stderr !== undefined) {
      writeAll(2, step.stderr);
    } else if (step.kill !== undefined) {
      save();
      process.kill(process.pid, step.kill);
      await new Promise(() => {});
    } else if (step.wait !== undefined) {
      save();
      await new Promise(() => setInterval(() => {}, 1000));
    } else if (step.exit !== undefined) {
      save();
      process.exit(step.exit);
    }
    save();
  }
  save();
  process.exit(0);
}

main().catch((error) => fail(`fake claude: ${error?.stack ?? error}`));
