import { describe, expect, it } from 'vitest';
import { makeStatus } from '../../api/fixtures';
import { assistantSteps, initialChoices, putFirst } from './model';

describe('assistantSteps', () => {
  const first = makeStatus({ prefs: { gameDir: null } });
  it.each([
    [first, false, false, ['welcome', 'game', 'realm', 'graphics']],
    [first, true, false, ['welcome', 'game', 'realm']],
    [first, false, true, ['game']],
    [makeStatus({ game: { path: '/g', ok: false, locale: null, problem: 'missing' } }), false, false, ['game']],
  ] as const)('%#: %j steps', (status, mac, folderOnly, steps) => {
    expect(assistantSteps(status, mac, folderOnly)).toEqual(steps);
  });
});

describe('initialChoices', () => {
  it('starts from the status: a good folder, the realm even when hidden, the pending preset', () => {
    const status = makeStatus({ prefs: { realm: 'secret', pendingPreset: 'balanced', emberlith: false } });
    expect(initialChoices(status, false)).toEqual({ chosen: status.game, realm: 'secret', graphicsOn: false, preset: 'balanced' });
  });

  it('has no folder for a bad one, veskaroth and ultra by default, and graphics off on a Mac', () => {
    const status = makeStatus({ prefs: { realm: '' }, game: { path: '/g', ok: false, locale: null, problem: 'noWow' } });
    expect(initialChoices(status, true)).toEqual({ chosen: null, realm: 'veskaroth', graphicsOn: false, preset: 'ultra' });
    expect(initialChoices(status, false).graphicsOn).toBe(true);
  });
});

describe('putFirst', () => {
  it('puts a checked folder first and drops its older row', () => {
    const a = { path: '/a', ok: true, locale: 'enUS', problem: null };
    const b = { path: '/b', ok: false, locale: null, problem: 'noWow' as const };
    expect(putFirst([a, b], { ...b, ok: true })).toEqual([{ ...b, ok: true }, a]);
  });
});
