import { act, render, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ReactNode } from 'react';
import { makeStatus } from '../api/fixtures';
import type { LauncherStatus } from '../api/types';
import { callsOf, installFakeBridge, settingsFile } from '../testing';
import { LauncherProvider, useLauncher, usePlayDrawn, useProgress, type LauncherValue } from './LauncherProvider';

// StrictMode runs every effect twice: page start must still happen once.
const strict = { wrapper: LauncherProvider, reactStrictMode: true };

/** Lets every settled promise run its continuations. */
const settle = () => act(async () => {});

async function started(replies: Parameters<typeof installFakeBridge>[0] = {}) {
  const fake = installFakeBridge(replies);
  const hook = renderHook(() => useLauncher(), strict);
  await settle();
  return { fake, hook, get value(): LauncherValue { return hook.result.current; } };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('page start', () => {
  it('refreshes once against the service, then reads the settings, even under StrictMode', async () => {
    const { fake, value } = await started();
    expect(callsOf(fake, 'status')).toEqual([{ cmd: 'status', args: { refresh: true } }]);
    expect(callsOf(fake, 'read_settings')).toHaveLength(1);
    expect(value.status?.launcherVersion).toBe('0.1.40');
    expect(value.settings).toEqual(settingsFile);
    expect(callsOf(fake, 'play')).toHaveLength(0);
  });

  it.each<[string, () => Promise<LauncherStatus>, { version?: string; error: string | null }]>([
    ['answered', () => Promise.resolve(makeStatus({ launcherVersion: '9.9.9' })), { version: '9.9.9', error: null }],
    ['failed', () => Promise.reject('offline|x'), { version: undefined, error: 'offline|x' }],
  ])('takes the status asked for before it was drawn (%s), then asks for its own', async (_, asked, held) => {
    const fake = installFakeBridge();
    const first = asked();
    first.catch(() => undefined);
    const hook = renderHook(() => useLauncher(), {
      reactStrictMode: true,
      wrapper: ({ children }: { children: ReactNode }) => <LauncherProvider firstStatus={first}>{children}</LauncherProvider>,
    });
    await settle();
    expect(callsOf(fake, 'status')).toEqual([]);
    expect({ version: hook.result.current.status?.launcherVersion, error: hook.result.current.error }).toEqual(held);
    await act(async () => void (await hook.result.current.refresh()));
    expect(callsOf(fake, 'status')).toEqual([{ cmd: 'status', args: { refresh: true } }]);
    expect(hook.result.current.status?.launcherVersion).toBe('0.1.40');
  });

  const pendingItem = { kind: 'patch', name: 'patch-V.MPQ', size: 3, from: null, to: '2' };
  it.each<[string, Parameters<typeof makeStatus>[0], number]>([
    ['pending work with autoUpdate', { pending: [pendingItem] }, 1],
    ['nothing pending', { pending: [] }, 0],
    ['autoUpdate off', { pending: [pendingItem], prefs: { autoUpdate: false } }, 0],
    ['the game running', { pending: [pendingItem], running: true }, 0],
    ['a bad game folder', { pending: [pendingItem], game: { path: '/x', ok: false, locale: null, problem: 'noWow' } }, 0],
    ['no game folder', { pending: [pendingItem], game: null }, 0],
  ])('with %s starts %d update without launching, once the play screen is drawn', async (_, status, plays) => {
    const fake = installFakeBridge({ status: { ok: makeStatus(status) }, play: { ok: null } });
    const drawn = renderHook(() => usePlayDrawn(), strict).result;
    await settle();
    expect(callsOf(fake, 'read_settings')).toHaveLength(1);
    expect(callsOf(fake, 'play')).toEqual([]);
    act(() => drawn.current());
    await settle();
    expect(callsOf(fake, 'play')).toEqual(Array(plays).fill({ cmd: 'play', args: { launch: false } }));
  });

  it.each([
    ['hidden from the start', true],
    ['hidden while it waits', false],
  ])('starts the update without a frame from a page %s', async (_, hiddenAtStart) => {
    let hidden = hiddenAtStart;
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => (hidden ? 'hidden' : 'visible'));
    const { fake } = await started({ status: { ok: makeStatus({ pending: [pendingItem] }) }, play: { ok: null } });
    if (!hiddenAtStart) {
      expect(callsOf(fake, 'play')).toEqual([]);
      hidden = true;
      act(() => void document.dispatchEvent(new Event('visibilitychange')));
      await settle();
    }
    expect(callsOf(fake, 'play')).toEqual([{ cmd: 'play', args: { launch: false } }]);
  });

  it('loads the news at once and every 300 s, keeping the old news when a load fails', async () => {
    const { fake, hook } = await started({
      news: [{ ok: { updated: 'a', announcements: [], changelog: [] } }, { err: 'offline|' }],
    });
    expect(hook.result.current.news?.updated).toBe('a');
    await act(() => vi.advanceTimersByTimeAsync(300_000));
    expect(callsOf(fake, 'news').length).toBeGreaterThanOrEqual(2);
    expect(hook.result.current.news?.updated).toBe('a');
  });

  it('falls back to empty news when the first load fails', async () => {
    const { hook } = await started({ news: { err: 'offline|' } });
    expect(hook.result.current.news).toEqual({ updated: '', announcements: [], changelog: [] });
  });

  it('keeps the last status and sets the error when a refresh fails', async () => {
    const { hook } = await started({ status: [{ ok: makeStatus() }, { err: 'offline|x' }] });
    await act(async () => {
      expect(await hook.result.current.refresh()).toBeNull();
    });
    expect(hook.result.current.error).toBe('offline|x');
    expect(hook.result.current.status).not.toBeNull();
  });
});

describe('runs', () => {
  it('starts one run when Play is pressed twice; the second resolves false', async () => {
    const { fake, hook } = await started({ play: { hang: true } });
    let first!: Promise<boolean>;
    let second!: Promise<boolean>;
    act(() => {
      first = hook.result.current.play();
      second = hook.result.current.play();
    });
    expect(await second).toBe(false);
    expect(hook.result.current.busy).toBe(true);
    fake.release('play', { ok: null });
    await settle();
    expect(await first).toBe(true);
    expect(callsOf(fake, 'play')).toEqual([{ cmd: 'play', args: { launch: true } }]);
    expect(hook.result.current.busy).toBe(false);
  });

  it.each([
    ['close', ['window.close']],
    ['stay', []],
    ['minimize', ['window.minimize']],
    ['anything else', ['window.minimize']],
  ])('after a launch with afterPlay %s applies %j', async (afterPlay, actions) => {
    const { fake, hook } = await started({
      status: [{ ok: makeStatus() }, { ok: makeStatus({ prefs: { afterPlay } }) }],
      play: { ok: null },
    });
    await act(async () => {
      expect(await hook.result.current.play()).toBe(true);
    });
    expect(fake.calls.map((c) => c.cmd).filter((c) => c.startsWith('window.'))).toEqual(actions);
    // The status after the run is read without a new fetch.
    expect(callsOf(fake, 'status').at(-1)?.args).toEqual({ refresh: false });
    expect(hook.result.current.status?.prefs.afterPlay).toBe(afterPlay);
  });

  it('takes afterPlay from the status read after the run, not the one held before', async () => {
    const { fake, hook } = await started({
      status: [{ ok: makeStatus({ prefs: { afterPlay: 'close' } }) }, { ok: makeStatus({ prefs: { afterPlay: 'stay' } }) }],
      play: { ok: null },
    });
    await act(() => hook.result.current.play());
    expect(fake.calls.filter((c) => c.cmd.startsWith('window.'))).toEqual([]);
  });

  it('does not touch the window after an update without launch', async () => {
    const { fake, hook } = await started({ play: { ok: null } });
    await act(() => hook.result.current.play(false));
    expect(fake.calls.filter((c) => c.cmd.startsWith('window.'))).toEqual([]);
  });

  it.each([true, false])('resumes a run paused during play(%s) the same way', async (launch) => {
    const { fake, hook } = await started({ play: [{ err: 'paused|' }, { ok: null }], status: { ok: makeStatus({ prefs: { afterPlay: 'stay' } }) } });
    await act(async () => {
      expect(await hook.result.current.play(launch)).toBe(false);
    });
    expect(hook.result.current.paused).toBe(true);
    expect(hook.result.current.error).toBeNull();
    await act(async () => {
      expect(await hook.result.current.resume()).toBe(true);
    });
    expect(callsOf(fake, 'play').map((c) => c.args)).toEqual([{ launch }, { launch }]);
    expect(hook.result.current.paused).toBe(false);
  });

  it('keeps a failed run\'s error text and clears it at the next run', async () => {
    const { hook } = await started({ install_emberlith: [{ err: 'badPackage|sig' }, { ok: null }] });
    await act(async () => {
      expect(await hook.result.current.install()).toBe(false);
    });
    expect(hook.result.current.error).toBe('badPackage|sig');
    expect(hook.result.current.paused).toBe(false);
    let run!: Promise<boolean>;
    act(() => {
      run = hook.result.current.install();
    });
    expect(hook.result.current.error).toBeNull();
    await act(async () => {
      expect(await run).toBe(true);
    });
  });

  it('shows progress only during a run and sets running from game events while a status is held', async () => {
    const fake = installFakeBridge({ play: { hang: true } });
    const seen: (number | undefined)[] = [];
    let launcher!: LauncherValue;
    function Probe() {
      seen.push(useProgress()?.done);
      return null;
    }
    function Grab() {
      launcher = useLauncher();
      return null;
    }
    render(
      <LauncherProvider>
        <Probe />
        <Grab />
      </LauncherProvider>,
    );
    await settle();
    act(() => void launcher.play());
    const event = { step: 'patch', name: 'p', done: 5, total: 10, speed: 1, index: 0, count: 1 };
    act(() => fake.emit('progress', event));
    expect(seen.at(-1)).toBe(5);
    act(() => fake.emit('game', true));
    expect(launcher.status?.running).toBe(true);
    fake.release('play', { ok: null });
    await settle();
    expect(seen.at(-1)).toBeUndefined();
  });
});

describe('game events', () => {
  it('are ignored until a status is held', async () => {
    const fake = installFakeBridge({ status: { hang: true } });
    const hook = renderHook(() => useLauncher(), strict);
    act(() => fake.emit('game', true));
    expect(hook.result.current.status).toBeNull();
    fake.release('status', { ok: makeStatus({ running: false }) });
    await settle();
    expect(hook.result.current.status?.running).toBe(false);
    act(() => fake.emit('game', true));
    expect(hook.result.current.status?.running).toBe(true);
  });
});

describe('settings writes', () => {
  it('batches changes less than 250 ms apart into one write with the last value of each key', async () => {
    const { fake, hook } = await started({ write_settings: { ok: settingsFile } });
    for (const [key, value] of [['FXAA', '0'], ['Bloom', '1'], ['FXAA', '2'], ['Sharpen', '5']]) {
      act(() => hook.result.current.writeSettings({ [key]: value }));
      await act(() => vi.advanceTimersByTimeAsync(100));
    }
    expect(hook.result.current.settings?.values).toEqual({ FXAA: '2', Bloom: '1', Sharpen: '5' });
    expect(callsOf(fake, 'write_settings')).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(150));
    expect(callsOf(fake, 'write_settings')).toEqual([
      { cmd: 'write_settings', args: { values: { FXAA: '2', Bloom: '1', Sharpen: '5' } } },
    ]);
  });

  it('keeps unsent writes over the settings that a focus refresh reads', async () => {
    const { fake, hook } = await started({ write_settings: { ok: settingsFile } });
    act(() => hook.result.current.writeSettings({ Bloom: '1' }));
    act(() => void window.dispatchEvent(new Event('focus')));
    await settle();
    expect(callsOf(fake, 'status').map((c) => c.args)).toEqual([{ refresh: true }, { refresh: false }]);
    expect(callsOf(fake, 'read_settings')).toHaveLength(2);
    expect(hook.result.current.settings?.values.Bloom).toBe('1');
    await act(() => vi.advanceTimersByTimeAsync(250));
    expect(callsOf(fake, 'write_settings')).toHaveLength(1);
  });

  it('reports a failed write and a failed preference change as launcher errors', async () => {
    const { hook } = await started({ write_settings: { err: 'cannotWrite|Quennmist.ini' }, set_prefs: { err: 'other|disk' } });
    const errors: unknown[] = [];
    const onError = (e: Event) => errors.push((e as CustomEvent).detail);
    window.addEventListener('launcher-error', onError);
    act(() => hook.result.current.writeSettings({ FXAA: '0' }));
    await act(() => vi.advanceTimersByTimeAsync(250));
    let saved: boolean | undefined;
    await act(async () => {
      saved = await hook.result.current.setPrefs({ afterPlay: 'stay' });
    });
    window.removeEventListener('launcher-error', onError);
    expect(errors).toEqual(['cannotWrite|Quennmist.ini', 'other|disk']);
    // The caller learns of the failure too, to do nothing that depends on it.
    expect(saved).toBe(false);
  });

  it('tells the caller that a preference change was saved', async () => {
    const { hook } = await started({ set_prefs: { ok: makeStatus({ prefs: { afterPlay: 'stay' } }) } });
    let saved: boolean | undefined;
    await act(async () => {
      saved = await hook.result.current.setPrefs({ afterPlay: 'stay' });
    });
    expect(saved).toBe(true);
    expect(hook.result.current.status?.prefs.afterPlay).toBe('stay');
  });
});

describe('focus', () => {
  it('does not refresh while a run is active', async () => {
    const { fake, hook } = await started({ play: { hang: true } });
    act(() => void hook.result.current.play());
    act(() => void window.dispatchEvent(new Event('focus')));
    expect(callsOf(fake, 'status')).toHaveLength(1);
  });
});

it('fails outside its provider with the exact text', () => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  expect(() => renderHook(() => useLauncher())).toThrow('useLauncher outside LauncherProvider');
});

describe('account details', () => {
  const as = (name: string | null) => makeStatus({ prefs: { signedInAs: name } });

  it("never shows one account's details under another, even when the new load fails", async () => {
    const { fake, hook } = await started({ status: { ok: as('ayla') }, account_details: { ok: { vornites: 5, realms: {} } } });
    await act(() => hook.result.current.loadAccount('en'));
    expect(hook.result.current.account?.vornites).toBe(5);
    act(() => hook.result.current.setStatus(as('bren')));
    expect(hook.result.current.account).toBeNull();
    fake.reply('account_details', { err: 'offline|' });
    await act(() => hook.result.current.loadAccount('en'));
    expect(hook.result.current.account).toBeNull();
  });

  it('drops an answer asked for the account that has since signed out', async () => {
    const { fake, hook } = await started({ status: { ok: as('ayla') }, account_details: { hang: true } });
    let load: Promise<void> | undefined;
    act(() => {
      load = hook.result.current.loadAccount('en');
    });
    act(() => hook.result.current.setStatus(as('bren')));
    fake.release('account_details', { ok: { vornites: 5, realms: {} } });
    await act(() => load!);
    expect(hook.result.current.account).toBeNull();
  });
});
