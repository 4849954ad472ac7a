// Odd but well-formed service values, however long, never take the player's controls out of reach.
import type { Locator } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { makeStatus } from '../src/api/fixtures';
import type { AccountDetails, LauncherStatus } from '../src/api/types';
import type { OpenPage } from './harness';
import { animationsEnded, pageSession, replies, screenShown, shotBoth } from './session';

const session = pageSession();

/** About `length` characters of words. */
const words = (word: string, length: number) =>
  Array.from({ length: Math.ceil(length / (word.length + 4)) }, (_, i) => `${word}${i}`).join(' ');

interface Values {
  notice: string;
  tagline: string;
  realm: string;
  balance: number;
  character: string;
}

const ordinary: Values = {
  notice: 'Realm maintenance on Tuesday from 8 to 10.',
  tagline: 'The first realm',
  realm: 'Veskaroth',
  balance: 12_500,
  character: 'Ayla',
};

const long: Values = {
  notice: words('notice', 10_000),
  tagline: words('tagline', 10_000),
  realm: words('Realm', 300),
  balance: 1e308,
  character: words('Character', 300),
};

const news = {
  ok: {
    updated: '1',
    announcements: [{ id: 1, title: 'The winter festival begins', date: '2026-12-12T10:00:00Z', realm: null, url: '', markdown: '', images: [] }],
    changelog: [{ id: 2, title: '3.4.1', date: '2026-12-10T10:00:00Z', realm: null, url: '', markdown: '', images: [] }],
  },
};

function status(v: Values, language: string): LauncherStatus {
  const s = makeStatus({ prefs: { autoUpdate: false, language, signedInAs: 'ayla' } });
  const realm = { ...s.feed.realms[0], name: v.realm, tagline: { en: v.tagline, fr: v.tagline } };
  return {
    ...s,
    feed: {
      ...s.feed,
      realms: [realm, { ...s.feed.realms[0], id: 'glaswynde', name: 'Glaswynde', image: 'realms/glaswynde.webp' }],
      notice: { id: 'n1', level: 'warning', text: { en: v.notice, fr: v.notice }, url: 'https://veskaroth.example/notice' },
    },
  };
}

const details = (v: Values): AccountDetails => ({
  vornites: v.balance,
  realms: {
    veskaroth: {
      count: 2,
      last: { name: v.character, level: 80, race: 4, cls: 11, zone: 'Dalaran', online: true, armory: 'https://veskaroth.example/armory/ayla' },
    },
  },
});

/** The player's controls: each must stay within reach, inside the window and what a press at its
 * centre meets. */
function controls(p: OpenPage, language: string): Record<string, Locator> {
  const main = p.page.getByRole('main');
  const bar = p.page.getByRole('banner');
  return {
    'first realm': main.locator('button[aria-pressed]').first(),
    'second realm': main.locator('button[aria-pressed]').last(),
    character: main.getByRole('button', { name: /(Level|Niveau) 80/ }),
    play: main.locator('button.play-button'),
    'notice close': main.getByRole('button', { name: language === 'fr' ? 'Fermer' : 'Close', exact: true }),
    'notice link': main.getByRole('button', { name: language === 'fr' ? 'En savoir plus' : 'Read more', exact: true }),
    minimise: bar.getByRole('button', { name: 'Minimise', exact: true }),
    close: bar.getByRole('button', { name: 'Close', exact: true }),
  };
}

/** Whether the control is inside the window and what a press at its centre meets. */
const reachable = (control: Locator) =>
  control.evaluate((e) => {
    const box = e.getBoundingClientRect();
    const inside = box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight && box.width > 0;
    const met = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return inside && met !== null && e.contains(met);
  });

async function outOfReach(p: OpenPage, language: string): Promise<string[]> {
  const out: string[] = [];
  for (const [name, control] of Object.entries(controls(p, language))) {
    if (!(await reachable(control))) out.push(name);
  }
  return out;
}

describe('long service values on the play screen', () => {
  it.for([
    ...(Object.keys(ordinary) as (keyof Values)[]).map((key) => ({ name: key, language: 'en', values: { ...ordinary, [key]: long[key] } })),
    { name: 'everything', language: 'en', values: long },
    { name: 'everything', language: 'fr', values: long },
  ])('keeps every control within reach: long $name ($language)', async ({ name, language, values }) => {
    const p = await session.start(replies(status(values, language), { account_details: { ok: details(values) }, news }));
    const main = p.page.getByRole('main');
    await main.locator('button.play-button').waitFor();
    // The account's details show in the title bar, the character on the screen.
    await main.getByText(/^(Level|Niveau) 80$/).waitFor();
    await p.page.getByRole('banner').locator('img[src="/vornite.svg"]').waitFor();
    for (const [width, height] of [
      [1180, 720],
      [1000, 640],
    ]) {
      await p.page.setViewportSize({ width, height });
      await animationsEnded(p);
      expect(await outOfReach(p, language), `${width}x${height}`).toEqual([]);
    }
    if (name === 'everything') {
      await shotBoth(p, `play-long-values-${language}`);
    }
  });

  it.each(['en', 'fr'])('keeps the account menu and the shop within reach with a long realm name (%s)', async (language) => {
    const values = { ...ordinary, realm: words('Realm', 2_000) };
    const p = await session.start(replies(status(values, language), { account_details: { ok: details(values) } }));
    const bar = p.page.getByRole('banner');
    await bar.locator('img[src="/vornite.svg"]').waitFor();
    for (const [width, height] of [
      [1180, 720],
      [1000, 640],
    ]) {
      await p.page.setViewportSize({ width, height });
      await bar.getByRole('button', { name: /ayla/ }).click();
      const menu = p.page.getByRole('dialog');
      const signOut = menu.getByRole('button', { name: language === 'fr' ? 'Se déconnecter' : 'Sign out' });
      await signOut.waitFor();
      await animationsEnded(p);
      expect(await reachable(signOut), `sign out at ${width}x${height}`).toBe(true);
      await p.page.keyboard.press('Escape');
      await menu.waitFor({ state: 'detached' });
    }
    await p.page.getByRole('navigation').getByRole('button', { name: language === 'fr' ? 'Boutique' : 'Shop' }).click();
    const cards = p.page.getByRole('main').locator('button', { hasText: language === 'fr' ? 'Boutique du royaume' : 'Realm shop' });
    await expect.poll(() => cards.count()).toBe(2);
    await screenShown(p, 'shop');
    // Each card holds its name whole within it, cut to one line.
    const overflowing = await cards.evaluateAll((all) =>
      all.filter((card) => {
        const box = card.getBoundingClientRect();
        return [...card.querySelectorAll('span')].some((part) => {
          const inner = part.getBoundingClientRect();
          return inner.top < box.top || inner.right > box.right;
        });
      }).length,
    );
    expect(overflowing).toBe(0);
    await shotBoth(p, `shop-long-realm-${language}`);
  });

  it('shortens a balance too long for the title bar, and gives it whole in its title', async () => {
    const p = await session.start(replies(status(long, 'en'), { account_details: { ok: details(long) } }));
    const balance = p.page.getByRole('banner').getByText('1E308', { exact: true });
    await balance.waitFor();
    expect(await balance.getAttribute('title')).toMatch(/^100(,000){102}$/);
  });
});
