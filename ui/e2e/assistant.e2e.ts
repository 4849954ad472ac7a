import { describe, expect, it } from 'vitest';
import { makeStatus } from '../src/api/fixtures';
import type { GameCheck, LauncherStatus } from '../src/api/types';
import type { FakeScript } from '../src/shell/fake';
import { macUserAgent, type OpenPage } from './harness';
import { callsTo, pageSession, replies, shotBoth } from './session';

const session = pageSession();

const good: GameCheck = { path: '/games/wow', ok: true, locale: 'frFR', problem: null };
const old: GameCheck = { path: '/games/old', ok: false, locale: null, problem: 'notWotlk' };
const other: GameCheck = { path: '/games/other', ok: true, locale: 'enUS', problem: null };

/** A first start: no game folder yet, and a hidden realm as the preference. */
function firstStart(language: string | null = null): LauncherStatus {
  const status = makeStatus({ prefs: { gameDir: null, realm: 'veskaroth', language }, game: null });
  const realm = status.feed.realms[0];
  status.feed.realms = [
    realm,
    { ...realm, id: 'glaswynde', name: 'Glaswynde', image: 'realms/glaswynde.webp', accent: 'ice', tagline: { en: 'Frost and old kings', fr: 'Le givre et les anciens rois' } },
    { ...realm, id: 'secret', name: 'Secret', hidden: true },
  ];
  return status;
}

const script = (status: LauncherStatus, found: GameCheck[], extra: Partial<FakeScript> = {}, more: FakeScript['replies'] = {}): FakeScript => ({
  ...replies(status, { find_games: { ok: found }, check_game: { ok: other }, open: { ok: null }, ...more }),
  ...extra,
});

const main = (p: OpenPage) => p.page.getByRole('main').locator('button.play-button');
const cmds = async (p: OpenPage) => (await p.calls()).map((c) => c.cmd).filter((c) => ['set_prefs', 'play'].includes(c));

async function assistant(s: FakeScript, options: Parameters<typeof session.start>[1] = {}) {
  const p = await session.start(s, options);
  await main(p).waitFor();
  return p;
}

describe('the first-start assistant', () => {
  it('keeps the main button disabled until a good folder is chosen', async () => {
    const p = await assistant(script(firstStart(), [], { dialog: null }));
    await main(p).click();
    await p.page.getByText('No game folder was found', { exact: false }).waitFor();
    expect(await main(p).isDisabled()).toBe(true);
    await p.page.getByRole('button', { name: 'Choose a folder' }).click();
    await expect.poll(async () => (await callsTo(p, 'dialog.open')).length).toBe(1);
    // Titled with the button's words; with no game folder yet, the shell opens it on the home folder.
    expect((await callsTo(p, 'dialog.open'))[0].args).toEqual({ directory: true, multiple: false, title: 'Choose a folder' });
    expect(await main(p).isDisabled()).toBe(true);
    await session.finish();

    const q = await assistant(script(firstStart(), [old, good]));
    await main(q).click();
    await q.page.getByText('/games/old').click();
    await q.page.getByText('This is not World of Warcraft 3.3.5a (build 12340)').waitFor();
    expect(await main(q).isDisabled()).toBe(true);
    await q.page.getByText('/games/wow').click();
    expect(await main(q).isDisabled()).toBe(false);
  });

  it('lists a folder chosen twice once, at the top', async () => {
    const p = await assistant(script(firstStart(), [good], { dialog: '/games/other' }));
    await main(p).click();
    await p.page.getByText('/games/wow').waitFor();
    for (let i = 0; i < 2; i++) {
      await p.page.getByRole('button', { name: 'Choose a folder' }).click();
      await expect.poll(async () => (await callsTo(p, 'check_game')).length).toBe(i + 1);
    }
    const rows = p.page.getByRole('listitem');
    await expect.poll(() => rows.allTextContents()).toEqual([
      '/games/otherWorld of Warcraft 3.3.5a · enUS',
      '/games/wowWorld of Warcraft 3.3.5a · frFR',
    ]);
    expect(await rows.first().getByRole('button').getAttribute('aria-pressed')).toBe('true');
  });

  it('saves everything, then starts the first update without the game, in that order', async () => {
    const p = await assistant(script(firstStart(), [good]));
    await main(p).click();
    await p.page.getByRole('button', { name: 'No 3.3.5a client yet?', exact: false }).click();
    await expect.poll(async () => (await callsTo(p, 'open')).map((c) => c.args.url)).toEqual([
      'https://veskaroth.example/en/veskaroth/how-to',
    ]);
    await p.page.getByText('/games/wow').waitFor();
    await shotBoth(p, 'assistant-game-en');
    await main(p).click();
    expect(await p.page.getByRole('button', { name: /^Secret/ }).count()).toBe(0);
    await shotBoth(p, 'assistant-realm-en');
    await main(p).click();
    await p.page.getByRole('button', { name: /^Balanced/ }).click();
    await shotBoth(p, 'assistant-graphics-en');
    await p.page.getByRole('switch', { name: 'Use enhanced graphics' }).click();
    expect(await p.page.getByRole('button', { name: /^Ultra/ }).isDisabled()).toBe(true);
    await p.page.getByRole('switch', { name: 'Use enhanced graphics' }).click();
    expect(await main(p).textContent()).toBe('Finish');
    await main(p).click();
    await p.page.getByRole('navigation').waitFor();
    await expect.poll(() => cmds(p)).toEqual(['set_prefs', 'play']);
    expect((await callsTo(p, 'set_prefs'))[0].args.prefs).toEqual({
      gameDir: '/games/wow',
      realm: 'veskaroth',
      emberlith: true,
      pendingPreset: 'balanced',
    });
    expect((await callsTo(p, 'play'))[0].args.launch).toBe(false);
  });

  it('shows a toast when the page for getting the client cannot be opened', async () => {
    const p = await assistant(script(firstStart(), [good], {}, { open: { err: 'other|no browser' } }));
    await main(p).click();
    await p.page.getByRole('button', { name: 'No 3.3.5a client yet?', exact: false }).click();
    await p.page.locator('[data-tone="danger"]').getByText('no browser').waitFor();
  });

  it('keeps a hidden realm that is the preference unless another is picked', async () => {
    const status = firstStart();
    status.prefs.realm = 'secret';
    const p = await assistant(script(status, [good]));
    await main(p).click();
    await p.page.getByText('/games/wow').waitFor();
    await main(p).click();
    await p.page.getByRole('button', { name: /^Glaswynde/ }).waitFor();
    expect(await p.page.getByRole('button', { name: /^Secret/ }).count()).toBe(0);
    await main(p).click();
    await main(p).click();
    await expect.poll(async () => (await callsTo(p, 'set_prefs')).length).toBe(1);
    expect((await callsTo(p, 'set_prefs'))[0].args.prefs).toMatchObject({ realm: 'secret' });
  });

  it('changes the game folder with one step and no way back', async () => {
    const status = makeStatus({ game: { path: '/games/wow', ok: false, locale: null, problem: 'missing' } });
    const p = await assistant(script(status, [other]));
    await p.page.getByRole('heading', { name: 'Your game folder' }).waitFor();
    expect(await main(p).textContent()).toBe('Finish');
    expect(await p.page.getByRole('button', { name: 'Back' }).count()).toBe(0);
    await p.page.getByText('/games/other').waitFor();
    await shotBoth(p, 'assistant-folder-en');
    await main(p).click();
    await p.page.getByRole('navigation').waitFor();
    await expect.poll(() => cmds(p)).toEqual(['set_prefs', 'play']);
    expect((await callsTo(p, 'set_prefs'))[0].args.prefs).toEqual({ gameDir: '/games/other' });
    expect((await callsTo(p, 'play'))[0].args.launch).toBe(false);
  });

  it('has three steps on a Mac and saves the graphics off', async () => {
    const p = await assistant(script(firstStart(), [good], { dialog: '/Applications/Game.app' }), { userAgent: macUserAgent });
    await main(p).click();
    await p.page.getByRole('button', { name: 'Choose the app' }).click();
    await expect.poll(async () => (await callsTo(p, 'dialog.open')).map((c) => c.args.defaultPath)).toEqual(['/Applications']);
    await main(p).click();
    expect(await main(p).textContent()).toBe('Finish');
    await main(p).click();
    await expect.poll(async () => (await callsTo(p, 'set_prefs')).length).toBe(1);
    expect((await callsTo(p, 'set_prefs'))[0].args.prefs).toMatchObject({ emberlith: false });
  });

  it('switches the language at once and stays where it was; photographed at every step', async () => {
    const p = await assistant(script(firstStart(), [old, good], {}, { set_prefs: { ok: firstStart('fr') } }));
    await shotBoth(p, 'assistant-welcome-en');
    await p.page.getByRole('radio', { name: 'Français' }).click();
    await p.page.getByRole('heading', { name: 'Bienvenue sur Veskaroth' }).waitFor();
    expect((await callsTo(p, 'set_prefs'))[0].args.prefs).toEqual({ language: 'fr' });
    await shotBoth(p, 'assistant-welcome-fr');
    await main(p).click();
    await p.page.getByText('/games/wow').waitFor();
    await shotBoth(p, 'assistant-game-fr');
    await main(p).click();
    await shotBoth(p, 'assistant-realm-fr');
    await main(p).click();
    await shotBoth(p, 'assistant-graphics-fr');
    await p.page.getByRole('button', { name: 'Retour' }).click();
    await p.page.getByRole('heading', { name: 'Votre royaume' }).waitFor();
  });
});
