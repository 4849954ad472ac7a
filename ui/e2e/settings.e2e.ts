import { describe, expect, it } from 'vitest';
import { makeStatus } from '../src/api/fixtures';
import type { LauncherStatus } from '../src/api/types';
import type { FakeReply } from '../src/shell/fake';
import { macUserAgent, type OpenPage } from './harness';
import { callsTo, pageSession, replies, settingsFile, shot, shotBoth } from './session';

const session = pageSession();

function status(over: Parameters<typeof makeStatus>[0] = {}): LauncherStatus {
  const { prefs, ...rest } = over;
  const s = makeStatus({ ...rest, prefs: { autoUpdate: false, ...prefs } });
  return {
    ...s,
    emberlith: {
      installed: '0.7.0',
      available: { version: '0.7.0', date: null, url: '', size: 0, sha256: '', notes: null, source: null, credits: null },
      enabled: true,
      held: false,
    },
    patches: [
      { name: 'patch-V.MPQ', realms: ['veskaroth'], state: 'active', version: '12', size: 1 },
      { name: 'patch-G.MPQ', realms: ['glaswynde', 'veskaroth'], state: 'outdated', version: null, size: 1 },
    ],
    ...rest,
  } as LauncherStatus;
}

async function openSettings(s: LauncherStatus, extra: Record<string, FakeReply | FakeReply[]> = {}, options = {}) {
  const p = await session.start(replies(s, { open: { ok: null }, ...extra }), options);
  const nav = p.page.getByRole('navigation');
  await nav.getByRole('button').last().click();
  await p.page.locator('h1').filter({ hasText: /Settings|Paramètres/ }).waitFor();
  return p;
}

const section = (p: OpenPage, name: string) => p.page.getByRole('region', { name });
const toasts = (p: OpenPage, tone: string) => p.page.locator(`[data-tone="${tone}"]`);

describe('the settings screen', () => {
  it('shows the folder, opens it and changes it through the assistant', async () => {
    const p = await openSettings(status());
    const folder = section(p, 'Game folder');
    expect(await folder.textContent()).toContain('/games/wow');
    expect(await folder.textContent()).toContain('World of Warcraft 3.3.5a · enUS');
    expect(await folder.getByText('Start the game with').count()).toBe(0);
    await folder.getByRole('button', { name: 'Open' }).click();
    expect((await callsTo(p, 'open')).map((c) => c.args)).toEqual([{ what: 'game' }]);
    await folder.getByRole('button', { name: 'Change' }).click();
    await expect.poll(() => p.page.getByRole('navigation').count()).toBe(0);
    // The chooser opens on the current game folder.
    await p.page.getByRole('button', { name: 'Choose a folder' }).click();
    await expect.poll(async () => (await callsTo(p, 'dialog.open')).map((c) => c.args.defaultPath)).toEqual(['/games/wow']);
  });

  it('shows a bad folder in red and locks Change while the game runs', async () => {
    const p = await openSettings(
      status({ running: true, game: { path: '/games/wow', ok: false, locale: null, problem: 'notWotlk' } }),
    );
    const folder = section(p, 'Game folder');
    await folder.getByText('This is not World of Warcraft 3.3.5a (build 12340)').waitFor();
    expect(await folder.getByRole('button', { name: 'Change' }).isDisabled()).toBe(true);
    expect(await section(p, 'Maintenance').getByRole('button', { name: 'Repair' }).isDisabled()).toBe(true);
  });

  it.for([
    { running: false, offered: true },
    { running: true, offered: false },
  ])('offers the maintenance actions only while the game does not run (running: $running)', async ({ running, offered }) => {
    const p = await openSettings(status({ running }));
    const maintenance = section(p, 'Maintenance');
    for (const name of ['Repair', 'Back to the earlier Emberlith', 'Remove Emberlith']) {
      expect(await maintenance.getByRole('button', { name }).isEnabled(), name).toBe(offered);
    }
  });

  it('chooses and resets the starting app on a Mac, with no auto-login switch', async () => {
    const chosen = status({ prefs: { startWith: '/Applications/CrossOver.APP', signedInAs: 'ayla' } });
    const p = await openSettings(
      chosen,
      { set_prefs: { ok: chosen } },
      { userAgent: macUserAgent },
    );
    const folder = section(p, 'Game folder');
    await folder.getByText('CrossOver', { exact: true }).waitFor();
    await folder.getByRole('button', { name: 'Back to automatic' }).click();
    expect(await section(p, 'Account').getByRole('switch').count()).toBe(0);
    expect(await section(p, 'Launcher updates').count()).toBe(1);
    expect((await callsTo(p, 'set_prefs')).map((c) => c.args.prefs)).toEqual([{ startWith: null }]);
  });

  it('signs out and switches auto-login when signed in', async () => {
    const p = await openSettings(status({ prefs: { signedInAs: 'ayla' } }), {
      account_logout: { ok: status() },
    });
    const account = section(p, 'Account');
    await account.getByText('Signed in as ayla').waitFor();
    await account.getByRole('switch', { name: 'Log in to the game for me' }).click();
    expect((await callsTo(p, 'set_prefs')).map((c) => c.args.prefs)).toEqual([{ autoLogin: false }]);
    await account.getByRole('button', { name: 'Sign out' }).click();
    await account.getByRole('button', { name: 'Sign in' }).waitFor();
  });

  it('saves the account name trimmed on leaving the field, and null when cleared', async () => {
    const named = status({ prefs: { accountName: 'ayla' } });
    const p = await openSettings(status(), { set_prefs: [{ ok: named }, { ok: status() }] });
    const field = section(p, 'Account').getByLabel('Account name');
    await field.fill('  ayla ');
    await field.press('Enter');
    await expect.poll(() => field.inputValue()).toBe('ayla');
    await field.fill('ayla');
    await field.press('Enter');
    await field.fill('');
    await field.press('Enter');
    expect((await callsTo(p, 'set_prefs')).map((c) => c.args.prefs)).toEqual([{ accountName: 'ayla' }, { accountName: null }]);
  });

  it('saves language, after-play, auto-update, limit and channel', async () => {
    const p = await openSettings(status({ prefs: { downloadLimit: 3_000_000 } }));
    const choose = async (list: string, option: string) => {
      await p.page.getByRole('combobox', { name: list }).click();
      await p.page.getByRole('listbox').getByRole('option', { name: option, exact: true }).click();
      await expect.poll(() => p.page.getByRole('listbox').count()).toBe(0);
    };
    await choose('Language', 'Français');
    await choose('When the game starts', 'Keep the launcher open');
    const downloads = section(p, 'Updates and downloads');
    // A limit that is none of the offered ones selects nothing, and the list has no empty row.
    const limit = downloads.getByRole('combobox', { name: 'Download speed' });
    expect((await limit.textContent())?.trim()).toBe('');
    await limit.click();
    expect(await p.page.getByRole('listbox').getByRole('option').allTextContents()).toEqual([
      'No limit',
      '1 MB/s',
      '2 MB/s',
      '5 MB/s',
      '10 MB/s',
      '20 MB/s',
    ]);
    await shot(p, 'settings-limit-list-1180x720');
    await p.page.getByRole('option', { name: '5 MB/s' }).click();
    await downloads.getByRole('switch').click();
    await p.page.getByRole('radio', { name: /^Test/ }).click();
    expect((await callsTo(p, 'set_prefs')).map((c) => c.args.prefs)).toEqual([
      { language: 'fr' },
      { afterPlay: 'stay' },
      { downloadLimit: 5_000_000 },
      { autoUpdate: true },
      { channel: 'test' },
    ]);
  });

  it('checks now and sums up what is pending', async () => {
    const pending = status({
      pending: [
        { kind: 'patchAside', name: 'a', size: 0, from: null, to: null },
        { kind: 'realmlist', name: 'b', size: 0, from: null, to: null },
      ],
    });
    const p = await openSettings(status(), { status: [{ ok: status() }, { ok: pending }, { err: 'offline|' }] });
    const downloads = section(p, 'Updates and downloads');
    await downloads.getByRole('button', { name: 'Check now' }).click();
    await toasts(p, 'success').getByText('Checked: 2 changes to apply').waitFor();
    await downloads.getByRole('button', { name: 'Check now' }).click();
    await expect.poll(async () => (await callsTo(p, 'status')).filter((c) => c.args.refresh).length).toBe(3);
    expect(await toasts(p, 'success').count()).toBe(1);
  });

  it('shows the repair toast only when the run succeeds', async () => {
    const p = await openSettings(status(), { repair: { ok: null }, play: [{ err: 'offline|' }, { ok: null }] });
    const repair = section(p, 'Maintenance').getByRole('button', { name: 'Repair' });
    await repair.click();
    await expect.poll(async () => (await callsTo(p, 'play')).length).toBe(1);
    await expect.poll(() => repair.isEnabled()).toBe(true);
    expect(await toasts(p, 'success').count()).toBe(0);
    await repair.click();
    await toasts(p, 'success').getByText('Up to date').waitFor();
    expect((await callsTo(p, 'play')).map((c) => c.args)).toEqual([{ launch: false }, { launch: false }]);
    expect((await callsTo(p, 'repair')).length).toBe(2);
  });

  it.for(['en', 'fr'])('says that a held version is kept, and repairs nothing (%s)', async (language) => {
    const held = status({ prefs: { language } });
    held.emberlith.held = true;
    const p = await openSettings(held, { repair: { ok: null } });
    await section(p, 'Maintenance').getByRole('button', { name: /^(Repair|Réparer)$/ }).click();
    await toasts(p, 'primary').getByText(/^Emberlith 0\.7\.0 (is held|est conservé)/).waitFor();
    expect(await callsTo(p, 'repair')).toHaveLength(0);
    expect(await callsTo(p, 'play')).toHaveLength(0);
    await shotBoth(p, `settings-repair-held-${language}`);
  });

  it.for(['en', 'fr'])('shows the update that Repair starts under the screen, with the actions locked meanwhile (%s)', async (language) => {
    const p = await openSettings(status({ prefs: { language } }), { repair: { ok: null }, play: { hang: true } });
    const maintenance = section(p, 'Maintenance');
    await maintenance.getByRole('button', { name: /^(Repair|Réparer)$/ }).click();
    await p.emit('progress', { step: 'patch', name: 'patch-V.MPQ', done: 50_000_000, total: 250_000_000, speed: 0, index: 0, count: 2 });
    const line = p.page.getByRole('main').getByRole('status');
    await line.getByText(/patch-V\.MPQ/).waitFor();
    expect(await line.textContent()).toMatch(/50 (MB|Mo) \/ 250 (MB|Mo)/);
    expect(await line.textContent()).toMatch(/(step|étape) 1 (of|sur) 2/);
    for (const button of await maintenance.getByRole('button').all()) {
      const name = await button.textContent();
      expect(await button.isDisabled(), name ?? '').toBe(!/^(Open|Ouvrir)$/.test(name ?? ''));
    }
    await shotBoth(p, `settings-repair-running-${language}`, () =>
      maintenance.evaluate((e) => e.scrollIntoView({ block: 'end' })),
    );
  });

  it('claims no success for a removal whose switching off failed', async () => {
    const p = await openSettings(status(), { uninstall_emberlith: { ok: null }, set_prefs: { err: 'cannotWrite|prefs.json' } });
    const remove = section(p, 'Maintenance').getByRole('button', { name: 'Remove Emberlith' });
    await remove.click();
    await p.page.getByRole('alertdialog').getByRole('button', { name: 'Remove Emberlith' }).click();
    await toasts(p, 'danger').first().waitFor();
    await expect.poll(async () => (await callsTo(p, 'read_settings')).length).toBe(2);
    await expect.poll(() => remove.isEnabled()).toBe(true);
    expect(await toasts(p, 'success').count()).toBe(0);
  });

  it('rolls back, and asks before removing the package', async () => {
    const p = await openSettings(status(), {
      rollback_emberlith: { ok: '0.6.0' },
      uninstall_emberlith: { ok: null },
    });
    const maintenance = section(p, 'Maintenance');
    await maintenance.getByRole('button', { name: 'Back to the earlier Emberlith' }).click();
    await toasts(p, 'success').getByText('Back to Emberlith 0.6.0').waitFor();
    await maintenance.getByRole('button', { name: 'Remove Emberlith' }).click();
    const confirm = p.page.getByRole('alertdialog');
    await confirm.getByText('Remove Emberlith from the game folder?', { exact: false }).waitFor();
    expect(await callsTo(p, 'uninstall_emberlith')).toHaveLength(0);
    await confirm.getByRole('button', { name: 'Remove Emberlith' }).click();
    await toasts(p, 'success').getByText('Up to date').waitFor();
    const order = (await p.calls()).map((c) => c.cmd).filter((c) => c === 'uninstall_emberlith' || c === 'set_prefs');
    expect(order).toEqual(['uninstall_emberlith', 'set_prefs']);
    expect((await callsTo(p, 'set_prefs'))[0].args.prefs).toEqual({ emberlith: false });
  });

  it('installs a launcher update at once, without the overlay', async () => {
    const p = await openSettings(status(), { launcher_update: [{ ok: null }, { ok: '0.2.0' }, { hang: true }] });
    await expect.poll(async () => (await callsTo(p, 'launcher_update')).length).toBe(1);
    await section(p, 'About').getByRole('button', { name: 'Check for a launcher update' }).click();
    await toasts(p, 'primary').getByText('Installing version 0.2.0', { exact: false }).waitFor();
    await p.emit('progress', { step: 'launcher', name: '', done: 1_000_000, total: 4_000_000, speed: 0, index: 0, count: 1 });
    await section(p, 'About').getByText('1 MB / 4 MB').waitFor();
    expect(await section(p, 'About').getByRole('progressbar').getAttribute('aria-valuenow')).toBe('25');
    await shotBoth(p, 'settings-launcher-download-en', () =>
      section(p, 'About').evaluate((e) => e.scrollIntoView({ block: 'end' })),
    );
    expect((await callsTo(p, 'launcher_update')).map((c) => c.args)).toEqual([
      { install: false },
      { install: false },
      { install: true },
    ]);
    expect(await p.page.getByRole('dialog', { name: 'Updating the launcher' }).count()).toBe(0);
  });

  it('says the launcher is current, opens the logs, the website and the chat', async () => {
    const p = await openSettings(status());
    await section(p, 'About').getByRole('button', { name: 'Check for a launcher update' }).click();
    await toasts(p, 'success').getByText('The launcher is up to date').waitFor();
    await section(p, 'Maintenance').getByRole('button', { name: 'Open' }).click();
    await section(p, 'About').getByRole('button', { name: 'Website' }).click();
    await section(p, 'About').getByRole('button', { name: 'Discord' }).click();
    expect((await callsTo(p, 'open')).map((c) => c.args)).toEqual([
      { what: 'logs' },
      { what: 'url', url: 'https://veskaroth.example' },
      { what: 'url', url: 'https://discord.example/veskaroth' },
    ]);
    expect(await section(p, 'About').textContent()).toContain('Launcher 0.1.40 · Emberlith 0.7.0');
  });

  it.each(['en', 'fr'])('is photographed in %s', async (language) => {
    const p = await openSettings(status({ prefs: { language, signedInAs: language === 'en' ? 'ayla' : null } }));
    await shotBoth(p, `settings-${language}`);
    // The screens opened before stay in the page, hidden: only the shown one scrolls.
    await shotBoth(p, `settings-end-${language}`, () =>
      p.page.locator('main .overflow-y-auto >> visible=true').first().evaluate((e) => e.scrollTo(0, e.scrollHeight)),
    );
  });
});

describe('the guide', () => {
  it('shows the keys from the renderer settings, falling back to the defaults', async () => {
    const s = status();
    s.emberlith.available!.source = 'https://elsewhere.example/src.zip';
    const p = await session.start(
      replies(s, {
        open: { ok: null },
        read_settings: { ok: settingsFile({ togglekey: '', OverlayKey: 'Alt+F7', spotkey: 'Shift+F5' }) },
      }),
    );
    await p.page.getByRole('navigation').getByRole('button', { name: 'Guide' }).click();
    const cards = p.page.getByRole('list', { name: 'Guide' }).getByRole('listitem');
    await expect.poll(() => cards.count()).toBe(6);
    const keys = await cards.evaluateAll((items) =>
      items.map((i) => [...i.querySelectorAll('kbd')].map((k) => k.textContent).join('+')),
    );
    expect(keys).toEqual(['Ctrl+F12', 'Alt+F7', 'Ctrl+F6', 'Ctrl+F4', 'Shift+F5', 'Ctrl+F3']);
    await p.page.getByRole('button', { name: 'Source of this version' }).click();
    await p.page.getByRole('button', { name: "Emberlith's project page" }).click();
    expect((await callsTo(p, 'open')).map((c) => c.args.url)).toEqual([
      'https://veskaroth.example/en/launcher',
      'https://emberlith.example',
    ]);
  });

  it.each(['en', 'fr'])('is photographed in %s', async (language) => {
    const p = await session.start(replies(status({ prefs: { language } })));
    await p.page.getByRole('navigation').getByRole('button', { name: 'Guide' }).click();
    await p.page.getByRole('list', { name: 'Guide' }).waitFor();
    await shotBoth(p, `guide-${language}`);
  });
});
