import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeStatus } from '../api/fixtures';
import type { LauncherStatus } from '../api/types';
import type { FakeReply } from '../shell/fake';
import { callsOf, installFakeBridge } from '../testing';
import { autoInstallCandidate, UPDATE_CHECK_INTERVAL_MS, useSelfUpdate } from './selfUpdate';

const settle = () => act(async () => {});

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('autoInstallCandidate', () => {
  it.each<[string | null, boolean | undefined, boolean, string | null, string | null, string | null]>([
    ['1.0.0', false, false, null, null, '1.0.0'],
    [null, false, false, null, null, null],
    ['1.0.0', undefined, false, null, null, null],
    ['1.0.0', true, false, null, null, null],
    ['1.0.0', false, true, null, null, null],
    ['1.0.0', false, false, '1.0.0', null, null],
    ['1.0.0', false, false, null, '1.0.0', null],
    ['1.1.0', false, false, null, '1.0.0', '1.1.0'],
  ])('offered %s, running %s, busy %s, installing %s, auto-installed %s: %s', (offered, running, busy, installing, auto, expected) => {
    expect(autoInstallCandidate(offered, running, busy, installing, auto)).toBe(expected);
  });
});

function mount(replies: FakeReply[], first: LauncherStatus | null = makeStatus()) {
  const fake = installFakeBridge({ launcher_update: replies });
  const hook = renderHook(({ status, busy }) => useSelfUpdate(status, busy), {
    initialProps: { status: first, busy: false },
    reactStrictMode: true,
  });
  const installs = () => callsOf(fake, 'launcher_update').filter((c) => c.args.install === true).length;
  const checks = () => callsOf(fake, 'launcher_update').filter((c) => c.args.install === false).length;
  return { fake, hook, installs, checks };
}

describe('useSelfUpdate', () => {
  it('waits for the first status', async () => {
    const { checks } = mount([{ ok: null }], null);
    await settle();
    expect(checks()).toBe(0);
  });

  it('checks once at the first status and installs at once when the game is not running', async () => {
    const { hook, installs, checks } = mount([{ ok: '0.2.0' }, { hang: true }]);
    await settle();
    expect(checks()).toBe(1);
    expect(installs()).toBe(1);
    expect(hook.result.current).toMatchObject({ offered: '0.2.0', installing: '0.2.0' });
  });

  it('retries a failed first install once through the automatic rule', async () => {
    const { hook, installs } = mount([{ ok: '0.2.0' }, { err: 'other|net' }, { err: 'other|net' }]);
    await settle();
    await settle();
    expect(installs()).toBe(2);
    expect(hook.result.current.installing).toBeNull();
    hook.rerender({ status: makeStatus(), busy: false });
    await settle();
    expect(installs()).toBe(2);
  });

  it('installs automatically once the game stops, and only once', async () => {
    const { hook, installs, checks } = mount([{ ok: '0.2.0' }, { ok: '0.2.0' }, { hang: true }], makeStatus({ running: true }));
    await settle();
    expect(installs()).toBe(0);
    expect(hook.result.current.offered).toBe('0.2.0');
    hook.rerender({ status: makeStatus({ running: false }), busy: false });
    await settle();
    expect(checks()).toBe(2);
    expect(installs()).toBe(1);
    expect(hook.result.current.installing).toBe('0.2.0');
  });

  it('waits for a busy run before installing automatically', async () => {
    const { hook, installs } = mount([{ ok: null }, { ok: '0.2.0' }, { hang: true }], makeStatus({ running: true }));
    await settle();
    hook.rerender({ status: makeStatus({ running: false }), busy: true });
    await settle();
    expect(hook.result.current.offered).toBe('0.2.0');
    expect(installs()).toBe(0);
    hook.rerender({ status: makeStatus({ running: false }), busy: false });
    await settle();
    expect(installs()).toBe(1);
  });

  it('checks every 15 minutes while a channel is set, and at once when it changes', async () => {
    const { hook, checks } = mount([{ ok: null }]);
    await settle();
    expect(checks()).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(UPDATE_CHECK_INTERVAL_MS));
    expect(checks()).toBe(2);
    hook.rerender({ status: makeStatus({ prefs: { channel: 'test' } }), busy: false });
    await settle();
    expect(checks()).toBe(3);
    hook.rerender({ status: makeStatus({ prefs: { channel: '' } }), busy: false });
    await act(() => vi.advanceTimersByTimeAsync(2 * UPDATE_CHECK_INTERVAL_MS));
    expect(checks()).toBe(3);
  });

  it('reports a failed manual install and clears the overlay', async () => {
    const { fake, hook, installs } = mount([{ ok: '0.2.0' }], makeStatus({ running: true }));
    await settle();
    const errors: unknown[] = [];
    const onError = (e: Event) => errors.push((e as CustomEvent).detail);
    window.addEventListener('launcher-error', onError);
    fake.reply('launcher_update', { err: 'badPackage|signature' });
    act(() => hook.result.current.installNow());
    expect(hook.result.current.installing).toBe('0.2.0');
    await settle();
    window.removeEventListener('launcher-error', onError);
    expect(installs()).toBe(1);
    expect(hook.result.current.installing).toBeNull();
    expect(errors).toEqual(['badPackage|signature']);
  });
});
