// The enablement rules where they apply: each control is locked by every input of its rule, so a
// control that ignores its rule (or part of it) fails here, not only the rule's own table.
import type { Locator } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { makeStatus } from '../src/api/fixtures';
import type { LauncherStatus } from '../src/api/types';
import { answer } from './answers';
import type { OpenPage } from './harness';
import { callsTo, pageSession, release, replies, settingsFile } from './session';

const session = pageSession();

const main = (p: OpenPage) => p.page.getByRole('main');
const rail = (p: OpenPage, name: string) => p.page.getByRole('navigation').getByRole('button', { name });
const playButton = (p: OpenPage) => main(p).locator('button.play-button');
const focusWindow = (p: OpenPage) => p.page.evaluate(() => window.dispatchEvent(new Event('focus')));

/** An enabled control is locked while the game runs, and free again once it has ended. */
async function lockedWhileTheGameRuns(p: OpenPage, control: Locator) {
  await expect.poll(() => control.isEnabled()).toBe(true);
  await p.emit('game', true);
  await expect.poll(() => control.isDisabled()).toBe(true);
  await p.emit('game', false);
  await expect.poll(() => control.isEnabled()).toBe(true);
}

const installed = (over: Parameters<typeof makeStatus>[0] = {}): LauncherStatus =>
  makeStatus({ prefs: { autoUpdate: false }, emberlith: { installed: '0.7.0', available: null, enabled: true, held: false }, ...over });

describe('the controls follow their rules', () => {
  it('Play is locked while the game runs and while a run works', async () => {
    const p = await session.start(replies(makeStatus({ prefs: { autoUpdate: false } }), { play: { hang: true } }));
    const play = playButton(p);
    await expect.poll(() => play.isEnabled()).toBe(true);
    await p.emit('game', true);
    await expect.poll(() => play.textContent()).toBe('In game');
    expect(await play.isDisabled()).toBe(true);
    await p.emit('game', false);
    await expect.poll(() => play.isEnabled()).toBe(true);
    await play.click();
    await expect.poll(() => play.textContent()).toBe('Updating');
    expect(await play.isDisabled()).toBe(true);
  });

  it('Retry after a failed run updates again and never starts the game', async () => {
    const p = await session.start(
      replies(makeStatus({ prefs: { autoUpdate: false } }), { play: [{ err: 'cannotStart|' }, { ok: null }] }),
    );
    await playButton(p).click();
    await main(p).getByRole('button', { name: 'Try again' }).click();
    await expect.poll(async () => (await callsTo(p, 'play')).map((c) => c.args)).toEqual([{ launch: true }, { launch: false }]);
    await main(p).getByText('Ready to play').waitFor();
    expect((await p.calls()).filter((c) => c.cmd.startsWith('window.'))).toEqual([]);
  });

  it('the package menu is locked while the game runs, while a run works and while one of its steps works', async () => {
    const p = await session.start(
      replies(installed(), { read_settings: { ok: settingsFile() }, play: { hang: true }, rollback_emberlith: { hang: true } }),
    );
    await rail(p, 'Graphics').click();
    const more = main(p).getByRole('button', { name: 'More' });
    await lockedWhileTheGameRuns(p, more);

    await rail(p, 'Play').click();
    await playButton(p).click();
    await rail(p, 'Graphics').click();
    await expect.poll(() => more.isDisabled()).toBe(true);
    await release(p, 'play', { ok: null });
    await expect.poll(() => more.isEnabled()).toBe(true);

    await more.click();
    await p.page.getByRole('menuitem', { name: 'Back to the earlier Emberlith' }).click();
    await expect.poll(() => callsTo(p, 'rollback_emberlith')).toHaveLength(1);
    expect(await more.isDisabled()).toBe(true);
  });

  it('Install is locked without a package, without a good game folder, while the game runs and while a run works', async () => {
    const offered = {
      version: '0.7.0',
      date: null,
      url: 'https://veskaroth.example/e.zip',
      size: 48_000_000,
      sha256: '',
      notes: null,
      source: null,
      credits: null,
    };
    const ready = makeStatus({ prefs: { autoUpdate: false }, emberlith: { installed: null, available: offered, enabled: true, held: false } });
    const p = await session.start(replies(ready, { install_emberlith: { hang: true } }));
    await rail(p, 'Graphics').click();
    const install = main(p).getByRole('button', { name: 'Install Emberlith' });
    await lockedWhileTheGameRuns(p, install);

    const statusFor = async (status: LauncherStatus, enabled: boolean) => {
      await answer(p, 'status', { ok: status });
      await focusWindow(p);
      await expect.poll(() => install.isEnabled()).toBe(enabled);
    };
    await statusFor({ ...ready, game: { path: '/games/wow', ok: false, locale: null, problem: 'noWow' } }, false);
    await statusFor(ready, true);
    await statusFor({ ...ready, emberlith: { ...ready.emberlith, available: null } }, false);
    await statusFor(ready, true);

    await install.click();
    await expect.poll(() => callsTo(p, 'install_emberlith')).toHaveLength(1);
    expect(await install.isDisabled()).toBe(true);
  });

  it('Send needs five characters besides the spaces around them', async () => {
    const spot = { number: 4, saved: '2026-04-30 18:05:09', map: 0, gameTime: '12:00', weather: 'clear 0.00', indoors: false, screenshot: null, sent: null };
    const p = await session.start(replies(installed(), { read_settings: { ok: settingsFile() }, spots: { ok: [spot] } }));
    await rail(p, 'Graphics').click();
    await main(p).getByRole('tab', { name: 'Reports' }).click();
    await main(p).getByRole('button', { name: 'Report' }).click();
    const dialog = p.page.getByRole('dialog', { name: 'Report place 4' });
    const text = dialog.getByRole('textbox');
    const send = dialog.getByRole('button', { name: 'Send' });
    expect(await send.isDisabled()).toBe(true);
    for (const [typed, enabled] of [
      ['abcd', false],
      ['      ok      ', false],
      ['  abcde  ', true],
    ] as const) {
      await text.fill(typed);
      expect(await send.isEnabled(), JSON.stringify(typed)).toBe(enabled);
    }
  });

  it('the sign-in is sent only with a name, a password and, when asked, six digits', async () => {
    const p = await session.start(
      replies(makeStatus({ prefs: { autoUpdate: false } }), { account_login: [{ err: 'totpRequired|' }, { hang: true }] }),
    );
    await p.page.getByRole('banner').getByRole('button', { name: 'Sign in' }).click();
    const dialog = p.page.getByRole('dialog', { name: 'Sign in' });
    const name = dialog.getByLabel('Account name');
    const password = dialog.getByLabel('Password', { exact: true });
    const submit = dialog.getByRole('button', { name: 'Sign in' });
    for (const [typedName, typedPassword, enabled] of [
      ['', '', false],
      ['   ', 'secret', false],
      ['ayla', '', false],
      ['ayla', 'secret', true],
    ] as const) {
      await name.fill(typedName);
      await password.fill(typedPassword);
      expect(await submit.isEnabled(), `${JSON.stringify(typedName)} ${JSON.stringify(typedPassword)}`).toBe(enabled);
    }
    await submit.click();
    const code = dialog.getByLabel('Authenticator code');
    await code.waitFor();
    expect(await submit.isDisabled()).toBe(true);
    await code.fill('12345');
    expect(await submit.isDisabled()).toBe(true);
    await code.fill('123456');
    expect(await submit.isEnabled()).toBe(true);
  });
});
