// @vitest-environment node
// The interface's command names against the native command table: a name the
// interface calls must have a row there with a body, and every wrapper must
// call a listed name, so a command can't be half added.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

import { commands, INTERFACE_COMMANDS, type Invoke } from "./commands";

const tableSource = readFileSync(
  fileURLToPath(new URL("../../../src/commands/command_table.cpp", import.meta.url)),
  "utf8",
);

/** Rows of the application table: `{"name", Mode::…, body}`; test-hook rows live elsewhere. */
function nativeRows(source: string): Map<string, string> {
  const rows = new Map<string, string>();
  const row = /\{\s*"([a-z0-9_]+)"\s*,\s*Mode::\w+\s*,\s*([^}]+?)\s*\}/g;
  for (const [, name = "", body = ""] of source.matchAll(row)) rows.set(name, body);
  return rows;
}

/** Every command name the wrappers call, found by calling each once. */
async function wrapperCommands(): Promise<Set<string>> {
  const called = new Set<string>();
  const invoke: Invoke = <T,>(cmd: string) => {
    called.add(cmd);
    return Promise.resolve(null as T);
  };
  const c = commands(invoke) as unknown as Record<string, (...a: unknown[]) => unknown>;
  for (const fn of Object.values(c)) await Promise.resolve(fn({}, {}, {}, {})).catch(() => undefined);
  return called;
}

describe("the command table", () => {
  const rows = nativeRows(tableSource);

  it("finds the table's rows", () => {
    expect(rows.size).toBeGreaterThanOrEqual(INTERFACE_COMMANDS.length);
    expect(rows.get("list_images")).toBe("workspace::cmd_list_images");
  });

  it("has a row with a body for every name the interface calls", () => {
    const missing = INTERFACE_COMMANDS.filter((name) => !rows.has(name));
    const bodiless = INTERFACE_COMMANDS.filter((name) => rows.get(name) === "nullptr");
    expect({ missing, bodiless }).toEqual({ missing: [], bodiless: [] });
  });

  it("lists every command a wrapper calls", async () => {
    const called = await wrapperCommands();
    const listed = new Set<string>(INTERFACE_COMMANDS);
    expect([...called].filter((name) => !listed.has(name))).toEqual([]);
    expect([...listed].filter((name) => !called.has(name))).toEqual([]);
  });
});
