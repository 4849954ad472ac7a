import { describe, expect, it } from 'vitest';
import { makeStatus } from '../src/api/fixtures';
import type { AccountDetails, LauncherStatus, RealmDef } from '../src/api/types';
import { callsTo, pageSession, replies, shotBoth } from './session';

const session = pageSession();
const base = makeStatus();
const glaswynde: RealmDef = {
  ...base.feed.realms[0],
  id: 'glaswynde',
  name: 'Glaswynde',
  image: 'realms/glaswynde.webp',
  accent: 'ice',
  tagline: { en: 'Frost and old kings', fr: 'Le givre et les anciens rois' },
};
const vault: RealmDef = {
  ...base.feed.realms[0],
  id: 'vault',
  name: 'The Vault',
  minSecurity: 2,
  tagline: { en: 'For the guarded accounts', fr: 'Pour les comptes protégés' },
};

function status(prefs: Partial<LauncherStatus['prefs']> = {}): LauncherStatus {
  const s = makeStatus({ prefs: { autoUpdate: false, ...prefs } });
  return { ...s, feed: { ...s.feed, realms: [s.feed.realms[0], glaswynde, vault] } };
}

const details: AccountDetails = {
  vornites: 12500,
  avatar: 'https://images.gamedb.example/avatars/ayla.png',
  realms: {
    veskaroth: {
      count: 3,
      last: {
        name: 'Ayla',
        level: 80,
        race: 4,
        cls: 11,
        zone: 'Dalaran',
        guild: 'Frostwake',
        online: false,
        lastPlayed: Math.floor(Date.now() / 1000) - 100 * 60,
        raceIcon: 'https://images.gamedb.example/race/4.png',
        classIcon: 'https://elsewhere.example/class/11.png',
        armory: 'https://veskaroth.example/en/veskaroth/armory/ayla',
      },
    },
  },
};

describe('signing in', () => {
  it('asks for the authenticator code, survives a cancel and signs in when reopened', async () => {
    const signedIn = status({ signedInAs: 'ayla' });
    const p = await session.start(
      replies(status(), {
        account_login: [{ err: 'totpRequired|' }, { err: 'totpRequired|' }, { err: 'totpInvalid|' }, { ok: signedIn }],
        account_details: [{ err: 'signedOut|' }, { ok: details }],
      }),
    );
    const bar = p.page.getByRole('banner');
    await bar.getByRole('button', { name: 'Sign in' }).click();
    const dialog = p.page.getByRole('dialog', { name: 'Sign in' });
    const name = dialog.getByLabel('Account name');
    const password = dialog.getByLabel('Password', { exact: true });
    const submit = dialog.getByRole('button', { name: 'Sign in' });
    await expect.poll(() => name.evaluate((e) => e === document.activeElement)).toBe(true);
    expect(await submit.isDisabled()).toBe(true);
    await name.fill('  ');
    await password.fill('secret');
    expect(await submit.isDisabled()).toBe(true);
    await name.fill(' ayla ');
    await password.press('Enter');

    const code = dialog.getByLabel('Authenticator code');
    await code.waitFor();
    await expect.poll(() => code.evaluate((e) => e === document.activeElement)).toBe(true);
    expect(await dialog.getByRole('alert').count()).toBe(0);
    expect(await name.getAttribute('readonly')).not.toBeNull();
    await code.pressSequentially('12a34b5');
    expect(await code.inputValue()).toBe('12345');
    expect(await submit.isDisabled()).toBe(true);
    await shotBoth(p, 'signin-code');

    // Cancelled half-way: the reopened dialog starts over but keeps the name.
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await bar.getByRole('button', { name: 'Sign in' }).click();
    await expect.poll(() => code.count()).toBe(0);
    expect(await name.inputValue()).toBe(' ayla ');
    expect(await password.inputValue()).toBe('');
    expect(await name.getAttribute('readonly')).toBeNull();
    await password.fill('secret');
    await submit.click();
    await code.fill('654321');
    await submit.click();
    await expect.poll(() => dialog.getByRole('alert').textContent()).toContain('code');
    await code.fill('123456');
    await code.press('Enter');
    await expect.poll(() => dialog.count()).toBe(0);

    const logins = (await callsTo(p, 'account_login')).map((c) => c.args);
    expect(logins).toEqual([
      { username: ' ayla ', password: 'secret', code: null },
      { username: ' ayla ', password: 'secret', code: null },
      { username: ' ayla ', password: 'secret', code: '654321' },
      { username: ' ayla ', password: 'secret', code: '123456' },
    ]);
    // Signed in: the details load at once and the pill shows the balance.
    await expect.poll(() => bar.getByRole('button', { name: /ayla/ }).textContent()).toContain('12,500');
    expect((await callsTo(p, 'account_details')).at(-1)!.args).toEqual({ locale: 'en' });
  });
});

describe('the account views', () => {
  it('polls on focus, shows the menu with its links, and signs out', async () => {
    const signedOut = status();
    const p = await session.start(
      replies(status({ signedInAs: 'ayla', realm: 'glaswynde' }), {
        account_details: { ok: details },
        account_logout: { ok: signedOut },
        open: { ok: null },
      }),
    );
    const bar = p.page.getByRole('banner');
    const pill = bar.getByRole('button', { name: /ayla/ });
    await expect.poll(() => pill.textContent()).toContain('12,500');
    const before = (await callsTo(p, 'account_details')).length;
    await p.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await expect.poll(async () => (await callsTo(p, 'account_details')).length).toBe(before + 1);

    await pill.click();
    const menu = p.page.getByRole('dialog');
    await menu.getByText('Glaswynde shop').waitFor();
    await shotBoth(p, 'account-menu');
    await menu.getByText('Glaswynde shop').click();
    await menu.getByText('My account').click();
    expect((await callsTo(p, 'open')).map((c) => c.args.url)).toEqual([
      'https://veskaroth.example/en/glaswynde/shop',
      'https://veskaroth.example/en/account',
    ]);
    // Only pictures on allowed hosts are asked for; the class icon's host is not one.
    expect(p.pictures().some((u) => u.includes('elsewhere.example'))).toBe(false);
    expect(p.pictures()).toContain('https://images.gamedb.example/avatars/ayla.png');

    await menu.getByText('Sign out').click();
    await bar.getByRole('button', { name: 'Sign in' }).waitFor();
    expect(await callsTo(p, 'account_logout')).toHaveLength(1);
  });
});

describe('the shop and the tools', () => {
  it.each([
    ['veskaroth', 10, 'talents'],
    ['glaswynde', 11, 'black-market'],
  ])('on %s the tools grid has %i tools, the last being %s', async (realm, count, last) => {
    const p = await session.start(replies(status({ realm }), { open: { ok: null } }));
    await p.page.getByRole('navigation').getByRole('button', { name: 'Tools' }).click();
    const grid = p.page.getByRole('list', { name: 'Tools' });
    await expect.poll(() => grid.getByRole('listitem').count()).toBe(count);
    // The realm that needs a security level is not offered.
    expect(await p.page.getByRole('radio').allTextContents()).toEqual(['Veskaroth', 'Glaswynde']);
    await grid.getByRole('button').last().click();
    expect((await callsTo(p, 'open')).map((c) => c.args.url)).toEqual([`https://veskaroth.example/en/${realm}/${last}`]);
  });

  it('switches the tools realm', async () => {
    const p = await session.start(replies(status(), { open: { ok: null } }));
    await p.page.getByRole('navigation').getByRole('button', { name: 'Tools' }).click();
    const grid = p.page.getByRole('list', { name: 'Tools' });
    await expect.poll(() => grid.getByRole('listitem').count()).toBe(10);
    await p.page.getByRole('radio', { name: 'Glaswynde' }).click();
    await expect.poll(() => grid.getByRole('listitem').count()).toBe(11);
  });

  it('shows the balance and the public realm shops', async () => {
    const p = await session.start(
      replies(status({ signedInAs: 'ayla' }), { account_details: { ok: details }, open: { ok: null } }),
    );
    await p.page.getByRole('navigation').getByRole('button', { name: 'Shop' }).click();
    await p.page.getByText('12,500 Vornites').waitFor();
    expect(await p.page.getByText('Realm shop').count()).toBe(2);
    await p.page.getByRole('button', { name: /Glaswynde/ }).click();
    await p.page.getByRole('button', { name: 'Black Market' }).click();
    expect((await callsTo(p, 'open')).map((c) => c.args.url)).toEqual([
      'https://veskaroth.example/en/glaswynde/shop',
      'https://veskaroth.example/en/glaswynde/black-market',
    ]);
  });

  it.each(['en', 'fr'])('is photographed in %s', async (language) => {
    const p = await session.start(
      replies(status({ signedInAs: 'ayla', language }), { account_details: { ok: details } }),
    );
    const nav = p.page.getByRole('navigation');
    const shop = language === 'en' ? 'Shop' : 'Boutique';
    const tools = language === 'en' ? 'Tools' : 'Outils';
    await nav.getByRole('button', { name: shop }).click();
    await p.page.locator('h1', { hasText: shop }).waitFor();
    await shotBoth(p, `shop-${language}`);
    await nav.getByRole('button', { name: tools }).click();
    await p.page.locator('h1', { hasText: tools }).waitFor();
    await shotBoth(p, `tools-${language}`);
    await session.finish();
    const signedOut = await session.start(replies(status({ language })));
    await signedOut.page.getByRole('navigation').getByRole('button', { name: shop }).click();
    await signedOut.page.locator('h1', { hasText: shop }).waitFor();
    await shotBoth(signedOut, `shop-signed-out-${language}`);
  });
});
