import type { CommandArgs, CommandName, CommandResult, NoArgs } from "./bindings";
import { isAppError } from "./errors";
import { LogLevel, writeLog } from "./plugins";
import { getTransport } from "./transport";
import type { AppError } from "./types";

/** A command that takes nothing may be called without arguments. */
type ArgsParameter<K extends CommandName> = CommandArgs<K> extends NoArgs ? [args?: NoArgs] : [args: CommandArgs<K>];

/**
 * Calls a back-end command by name, with the arguments and answer its catalogue entry declares. Resolves with its JSON result (null for none); rejects with an
 * error record: the back end's own, unchanged, or one of kind "api" made from a bridge failure text.
 * Every failure is logged once here, so screens that hide a failure need not log it.
 */
export async function callCommand<K extends CommandName>(
  name: K,
  ...[args]: ArgsParameter<K>
): Promise<CommandResult<K>> {
  try {
    return (await getTransport().invoke(name, args ?? {})) as CommandResult<K>;
  } catch (rejection) {
    const error: AppError = isAppError(rejection) ? rejection : { kind: "api", message: String(rejection) };
    logFailure(`[${name}] ${error.kind}: ${error.message}`);
    // The received record itself is rethrown, so keys the back end added stay with it.
    // eslint-disable-next-line @typescript-eslint/only-throw-error
    throw error;
  }
}

function logFailure(line: string): void {
  // Not awaited: a log write that fails must not change what the caller sees.
  writeLog(LogLevel.error, line).catch(() => undefined);
}
