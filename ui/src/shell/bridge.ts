// The page module that the shell installs as `window.veskaroth` before the page's scripts run:
// commands, event listening, the window's actions and the open dialog.

export interface BridgeEvent<T = unknown> {
  event: string;
  payload: T;
}

export interface OpenOptions {
  directory?: boolean;
  multiple?: boolean;
  /** What is being chosen, in the page's words; the shell puts the product name before it. */
  title?: string;
  /** The folder the dialog opens on; the home folder when absent or gone. */
  defaultPath?: string;
  filters?: { name: string; extensions: string[] }[];
}

export interface Bridge {
  /** The configured service origin ("https://host[:port]"). */
  readonly origin: string;
  /** The picture hosts the page's security policy allows besides the origin ("https://host[:port]"). */
  readonly imageHosts?: readonly string[];
  /** The player's language preference as stored when the launcher started: null for none. */
  readonly language?: string | null;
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

export async function pickFolder(title: string, from: string | null): Promise<string | null> {
  return singlePath(await bridge().dialog.open({ directory: true, multiple: false, title, defaultPath: from ?? undefined }));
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

/** The language preference stored when the launcher started (null for none), known before the
 * first status; undefined when the module does not tell. */
export function storedLanguage(): string | null | undefined {
  return bridge().language;
}

export function serviceHost(): string {
  try {
    return new URL(serviceOrigin()).host;
  } catch {
    return serviceOrigin();
  }
}

/** A picture address the page may load: https on the service's origin or an allowed picture host,
 * or a path of the page itself. Anything else would be refused by the security policy. */
export function allowedPicture(url: unknown): string | null {
  if (typeof url !== 'string' || url === '') {
    return null;
  }
  if (url.startsWith('/') && !url.startsWith('//')) {
    return url;
  }
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  const hosts = [serviceOrigin(), ...(bridge().imageHosts ?? [])];
  return parsed.protocol === 'https:' && hosts.includes(parsed.origin) ? url : null;
}
