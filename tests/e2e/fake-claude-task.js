#!/usr/bin/env node
// A stand-in for Claude Code in the end-to-end task test, installed as "claude" in a temporary HOME.
// Asked to plan (no --mcp-config), it answers with a plan of two steps. Started as the task process,
// it starts the MCP server of its --mcp-config (`pellora --mcp-bridge <socket>`), reports step 1
// running, asks for as many approvals as $HOME/asks says (none without it) without waiting for the
// answers, waits until $HOME/go exists (the test has looked at the running task by then), reports
// the steps done, prints a result line and exits. What it did (its process id first) goes to
// $HOME/fake-claude.log.
"use strict";

const fs = require("fs");
const path = require("path");
const { spawn } = require("child_process");

const home = process.env.HOME;
const log = (line) => fs.appendFileSync(path.join(home, "fake-claude.log"), line + "\n");
const args = process.argv.slice(2);
const print = (object) => fs.writeSync(1, JSON.stringify(object) + "\n");

const configAt = args.indexOf("--mcp-config");
if (configAt < 0) {
  log("plan");
  print({ task: { title: "Tidy the desktop", steps: ["List the files on the Desktop", "Move the screenshots into a folder"] } });
  process.exit(0);
}

log(`pid ${process.pid}`);
const server = JSON.parse(args[configAt + 1]).mcpServers.pellora;
const child = spawn(server.command, server.args, { stdio: ["pipe", "pipe", "inherit"] });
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
const send = (message) => child.stdin.write(JSON.stringify(message) + "\n");
function request(method, params) {
  const id = nextId++;
  send({ jsonrpc: "2.0", id, method, params });
  return new Promise((resolve) => pending.set(id, resolve));
}
async function step(step, status, note) {
  const input = note ? { step, status, note } : { step, status };
  print({ type: "assistant", message: { content: [{ type: "tool_use", name: "mcp__pellora__task_step", input }] } });
  const reply = await request("tools/call", { name: "task_step", arguments: input });
  log(`task_step ${step} ${status}: ${JSON.stringify(reply.result ?? reply.error)}`);
}
const waitForFile = (file) =>
  new Promise((resolve) => {
    const timer = setInterval(() => {
      if (fs.existsSync(file)) {
        clearInterval(timer);
        resolve();
      }
    }, 50);
  });

async function main() {
  const init = await request("initialize", {
    protocolVersion: "2025-06-18",
    capabilities: {},
    clientInfo: { name: "fake-claude", version: "1.0.0" },
  });
  log(`initialize: ${JSON.stringify(init.result?.serverInfo ?? init.error)}`);
  send({ jsonrpc: "2.0", method: "notifications/initialized" });
  await step(1, "running");
  const asksFile = path.join(home, "asks");
  const asks = fs.existsSync(asksFile) ? parseInt(fs.readFileSync(asksFile, "utf8"), 10) : 0;
  for (let i = 1; i <= asks; i++)
    request("tools/call", { name: "ask_user", arguments: { question: `Delete screenshot ${i}?` } }).then((reply) =>
      log(`ask_user ${i}: ${JSON.stringify(reply.result ?? reply.error)}`));
  print({ type: "assistant", message: { content: [{ type: "text", text: "Looking at the Desktop." }] } });
  await waitForFile(path.join(home, "go"));
  await step(1, "done", "Found **3** screenshots.");
  await step(2, "running");
  await step(2, "done", "Moved them into `Screenshots`.");
  print({ type: "result", subtype: "success", is_error: false, result: "Moved **3** screenshots into a new folder." });
  child.stdin.end();
  process.exit(0);
}

main().catch((error) => {
  log(`failed: ${error?.stack ?? error}`);
  process.exit(2);
});
