// The page module that the shell installs as `window.veskaroth` before the page's scripts run:
// commands, event listening, the window's actions and the open dialog.

export interface BridgeEvent<T = unknown> {
  event: string;
  payload: T;
}

export interface OpenOptions {
  directory?: boolean;
  multiple?: boolean;
  defaultPath?: string;
  filters?: { name: string; extensions: string[] }[];
}

export interface Bridge {
  /** The configured service origin ("https://host[:port]"). */
  readonly origin: string;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: BridgeEvent) => void): () => void;
  readonly window: {
    minimize(): Promise<unknown>;
    close(): Promise<unknown>;
    startDrag(): Promise<unknown>;
  };
  readonly dialog: {
    open(options: OpenOptions): Promise<unknown>;
  };
}

declare global {
  interface Window {
    veskaroth?: Bridge;
  }
}

export function bridge(): Bridge {
  const found = window.veskaroth;
  if (!found) {
    throw new Error('the launcher bridge is missing');
  }
  return found;
}

/** Every rejection as text: the native side rejects with its error text, anything else is turned
 * into one so that "paused|" tests and error mapping see a string. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') {
    return error;
  }
  if (error instanceof Error) {
    return error.message;
  }
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

/** A command call whose rejection is always the error text. */
export async function invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  try {
    return (await bridge().invoke(cmd, args ?? {})) as T;
  } catch (error) {
    throw errorText(error);
  }
}

export function listen<T>(event: string, handler: (payload: T) => void): () => void {
  return bridge().listen(event, (message) => handler(message.payload as T));
}

export type WindowAction = 'minimize' | 'close';

export function windowAction(action: WindowAction): Promise<unknown> {
  const w = bridge().window;
  return action === 'close' ? w.close() : w.minimize();
}

function singlePath(chosen: unknown): string | null {
  return typeof chosen === 'string' && chosen !== '' ? chosen : null;
}

export async function pickFolder(): Promise<string | null> {
  return singlePath(await bridge().dialog.open({ directory: true, multiple: false }));
}

export async function pickApp(): Promise<string | null> {
  return singlePath(
    await bridge().dialog.open({
      directory: false,
      multiple: false,
      defaultPath: '/Applications',
      filters: [{ name: 'App', extensions: ['app'] }],
    }),
  );
}

/** The configured service origin, read once. */
let origin: string | undefined;
export function serviceOrigin(): string {
  origin ??= bridge().origin;
  return origin;
}

export function serviceHost(): string {
  try {
    return new URL(serviceOrigin()).host;
  } catch {
    return serviceOrigin();
  }
}
