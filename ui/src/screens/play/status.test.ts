import { describe, expect, it } from 'vitest';
import type { PendingItem, ProgressEvent } from '../../api/types';
import { graphicsPillShown, playEnabled, retryAction, statusCase, timeLeft, type StatusInputs } from './status';

const item = (size: number): PendingItem => ({ kind: 'patch', name: 'patch-V.MPQ', size, from: null, to: null });
const progress = (step: string): ProgressEvent => ({ step, name: '', done: 1, total: 2, speed: 0, index: 0, count: 1 });
const calm: StatusInputs = {
  busy: false,
  progress: null,
  paused: false,
  error: null,
  running: false,
  online: true,
  pending: [],
};

describe('statusCase', () => {
  it.each<[Partial<StatusInputs>, string]>([
    [{}, 'ready'],
    [{ busy: true, progress: progress('patch'), error: 'x' }, 'progress'],
    [{ busy: true, progress: progress('done') }, 'checking'],
    [{ busy: true }, 'checking'],
    [{ paused: true, error: 'busy|' }, 'paused'],
    [{ error: 'busy|', running: true }, 'error'],
    [{ running: true, online: false }, 'running'],
    [{ online: false, pending: [item(5)] }, 'offline'],
    [{ pending: [item(0), item(0)] }, 'pending'],
  ])('%o shows %s', (inputs, shown) => {
    expect(statusCase({ ...calm, ...inputs })).toBe(shown);
  });
});

describe('timeLeft', () => {
  it.each([
    [59.4, 'en', '59s'],
    [59.6, 'en', '1m 0s'],
    [0.2, 'en', '1s'],
    [200, 'en', '3m 20s'],
    [200, 'fr', '3min 20s'],
  ])('%d s in %s reads %s', (seconds, language, text) => {
    expect(timeLeft(seconds, language)).toBe(text);
  });
});

describe('the bottom panel', () => {
  it.each([
    [false, false, true],
    [true, false, false],
    [false, true, false],
    [true, true, false],
  ])('Play with busy %s and the game running %s is enabled: %s', (busy, running, enabled) => {
    expect(playEnabled({ busy, running })).toBe(enabled);
  });

  it.each([
    ['cannotWrite|Data', 'update'],
    ['', 'update'],
    [null, 'refresh'],
  ] as const)('Retry after the error %j runs %s', (error, action) => {
    expect(retryAction(error)).toBe(action);
  });

  it.each([
    [false, false, true],
    [true, false, false],
    [false, true, false],
  ])('the graphics pill with busy %s on a Mac %s shows: %s', (busy, mac, shown) => {
    expect(graphicsPillShown({ busy, mac })).toBe(shown);
  });
});
