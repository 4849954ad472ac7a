// A stand-in for the shell's page module, for unit tests and for the browser tests, which inject
// this file's compiled text with the script of replies. It imports nothing at run time so that it
// runs as a plain script too.
import type { Bridge, BridgeEvent, OpenOptions } from './bridge';

/** A scripted answer: a value, an error text, or one that never settles. A list is answered in
 * order, its last entry for every later call. */
export type FakeReply = { ok: unknown } | { err: string } | { hang: true };

export interface FakeScript {
  origin?: string;
  imageHosts?: string[];
  /** The stored language preference the module hands over; absent when not given. */
  language?: string | null;
  replies?: Record<string, FakeReply | FakeReply[]>;
  /** What the open dialog yields. */
  dialog?: unknown;
}

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface FakeBridge extends Bridge {
  /** Every command, window action ("window.close", ...) and dialog ("dialog.open") in order. */
  readonly calls: FakeCall[];
  emit(event: string, payload: unknown): void;
  /** Replaces the answer to one command from now on. */
  reply(cmd: string, reply: FakeReply | FakeReply[]): void;
  /** Settles every call left hanging by a `hang` reply with the given answer. */
  release(cmd: string, reply: FakeReply): void;
  listenerCount(event: string): number;
}

export function createFakeBridge(script: FakeScript, target: Document | null): FakeBridge {
  const replies = new Map<string, FakeReply[]>();
  const setReply = (cmd: string, reply: FakeReply | FakeReply[]) =>
    replies.set(cmd, Array.isArray(reply) ? [...reply] : [reply]);
  for (const [cmd, reply] of Object.entries(script.replies ?? {})) {
    setReply(cmd, reply);
  }
  const calls: FakeCall[] = [];
  const hanging = new Map<string, ((reply: FakeReply) => void)[]>();
  const listeners = new Map<string, Set<(event: BridgeEvent) => void>>();

  const settle = (reply: FakeReply): Promise<unknown> =>
    'err' in reply ? Promise.reject(reply.err) : Promise.resolve('ok' in reply ? reply.ok : null);

  const answer = (cmd: string, args: Record<string, unknown>): Promise<unknown> => {
    calls.push({ cmd, args });
    const queue = replies.get(cmd);
    if (!queue) {
      return Promise.reject(`Command ${cmd} not found`);
    }
    const reply = queue.length > 1 ? queue.shift()! : queue[0];
    if ('hang' in reply) {
      return new Promise((resolve, reject) => {
        const list = hanging.get(cmd) ?? [];
        list.push((r) => settle(r).then(resolve, reject));
        hanging.set(cmd, list);
      });
    }
    return settle(reply);
  };

  const shellCall = (name: string, args: Record<string, unknown> = {}, result: unknown = null) => {
    calls.push({ cmd: name, args });
    return Promise.resolve(result);
  };

  const fake: FakeBridge = {
    origin: script.origin ?? 'https://veskaroth.example',
    imageHosts: script.imageHosts ?? [],
    language: script.language,
    calls,
    invoke: (cmd, args) => answer(String(cmd), args ?? {}),
    listen: (event, handler) => {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      const entry = (message: BridgeEvent) => handler(message);
      set.add(entry);
      return () => {
        set.delete(entry);
      };
    },
    window: {
      minimize: () => shellCall('window.minimize'),
      close: () => shellCall('window.close'),
      startDrag: () => shellCall('window.startDrag'),
    },
    dialog: {
      open: (options: OpenOptions) =>
        shellCall('dialog.open', options as Record<string, unknown>, script.dialog ?? null),
    },
    emit: (event, payload) => {
      for (const handler of [...(listeners.get(event) ?? [])]) {
        handler({ event, payload });
      }
    },
    reply: setReply,
    release: (cmd, reply) => {
      const list = hanging.get(cmd) ?? [];
      hanging.delete(cmd);
      for (const finish of list) {
        finish(reply);
      }
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
  };

  // Like the real module: a primary press on an element that itself carries the attribute starts
  // the window drag.
  target?.addEventListener('mousedown', (e) => {
    if (e.button === 0 && e.target instanceof Element && e.target.hasAttribute('data-drag-region')) {
      void fake.window.startDrag();
    }
  });
  return fake;
}
