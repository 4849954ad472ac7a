// Screens stay mounted once opened; each time one is opened again, its view starts over as on a
// first opening, without making its pictures anew.
import { describe, expect, it } from 'vitest';
import { makeStatus } from '../src/api/fixtures';
import type { LauncherStatus, NewsPost } from '../src/api/types';
import { answer } from './answers';
import type { OpenPage } from './harness';
import { callsTo, pageSession, replies, settingsFile } from './session';

const session = pageSession();

const post = (id: string, title: string, realm: string | null, over: Partial<NewsPost> = {}): NewsPost => ({
  id,
  title,
  date: '2026-04-30T18:05:00Z',
  realm,
  url: `https://chat.example/posts/${id}`,
  markdown: `Body of ${title}.`,
  images: [],
  ...over,
});

const news = {
  updated: '1',
  announcements: [
    post('a1', 'The festival begins', 'veskaroth', { images: [{ url: 'https://media.chat.example/festival.png', width: 800, height: 400 }] }),
    post('a2', 'A second post', null),
    post('a3', 'Only for Glaswynde', 'glaswynde'),
  ],
  changelog: [post('c1', 'Changes one', null), post('c2', 'Changes two', null)],
  pages: { announcements: 2, changelog: 1 },
};

const glaswynde = { ...makeStatus().feed.realms[0], id: 'glaswynde', name: 'Glaswynde', image: 'realms/glaswynde.webp' };

function twoRealms(realm = 'veskaroth'): LauncherStatus {
  const status = makeStatus({ prefs: { autoUpdate: false, realm } });
  return { ...status, feed: { ...status.feed, realms: [...status.feed.realms, glaswynde] } };
}

const rail = (p: OpenPage, name: string) => p.page.getByRole('navigation').getByRole('button', { name });
const main = (p: OpenPage) => p.page.getByRole('main');
const article = (p: OpenPage) => main(p).getByRole('article');
const list = (p: OpenPage) => p.page.getByTestId('news-list');

/** Marks the pictures shown now, to find out later whether they are still the same elements. */
const markPictures = (p: OpenPage) =>
  main(p).evaluate((m) => {
    const pictures = Array.from(m.querySelectorAll('img'));
    for (const img of pictures) (img as unknown as { kept: boolean }).kept = true;
    return pictures.length;
  });
const keptPictures = (p: OpenPage) =>
  main(p).evaluate((m) => Array.from(m.querySelectorAll('img')).filter((img) => (img as unknown as { kept?: boolean }).kept).length);

async function expectNewsStart(p: OpenPage, tab: 'Announcements' | 'Changelog', title: string) {
  await expect.poll(() => main(p).getByRole('tab', { name: tab }).getAttribute('aria-selected')).toBe('true');
  await expect.poll(() => article(p).getByRole('heading', { level: 2 }).textContent()).toBe(title);
  expect(await main(p).getByRole('radio', { name: 'Veskaroth' }).getAttribute('aria-checked')).toBe('true');
  expect(await list(p).getByText('Only for Glaswynde').count()).toBe(0);
}

describe('a screen opened again', () => {
  it('starts the news at the card handed over, or at the first announcement from the rail', async () => {
    const p = await session.start(
      replies(twoRealms(), { news: { ok: news }, news_page: { ok: { posts: [post('a4', 'An older post', null)] } } }),
    );
    const card = main(p).getByRole('button', { name: /Latest announcement/ });
    await card.waitFor();
    const pictures = await markPictures(p);
    expect(pictures).toBeGreaterThan(0);

    await card.click();
    await expectNewsStart(p, 'Announcements', 'The festival begins');
    // The list's end is in view: the second page comes at once.
    await list(p).getByText('An older post').waitFor();
    await list(p).getByRole('button', { name: /A second post/ }).click();
    await main(p).getByRole('radio', { name: 'All realms' }).click();
    await main(p).getByRole('tab', { name: 'Changelog' }).click();
    await expect.poll(() => article(p).getByRole('heading', { level: 2 }).textContent()).toBe('Changes one');

    // The same card again: its post, on its tab, this realm only, from the first page again.
    await rail(p, 'Play').click();
    await card.click();
    await expectNewsStart(p, 'Announcements', 'The festival begins');
    await expect
      .poll(async () => (await callsTo(p, 'news_page')).map((c) => c.args))
      .toEqual([
        { kind: 'announcements', page: 2 },
        { kind: 'announcements', page: 2 },
      ]);

    // From the rail, after another post and tab: the announcements' first post.
    await list(p).getByRole('button', { name: /A second post/ }).click();
    await main(p).getByRole('tab', { name: 'Changelog' }).click();
    await list(p).getByRole('button', { name: /Changes two/ }).click();
    await rail(p, 'Play').click();
    await rail(p, 'News').click();
    await expectNewsStart(p, 'Announcements', 'The festival begins');

    // The play screen was never drawn anew: its pictures are the same elements.
    await rail(p, 'Play').click();
    expect(await keptPictures(p)).toBe(pictures);
  });

  it('starts the graphics screen on its presets, and the reports tab on the current list', async () => {
    const status = makeStatus({
      prefs: { autoUpdate: false },
      emberlith: { installed: '0.7.0', available: null, enabled: true, held: false },
    });
    const spot = (number: number) => ({
      number,
      saved: `2026-04-2${number} 10:00:00`,
      map: 0,
      gameTime: '12:00',
      weather: 'clear 0.00',
      indoors: false,
      screenshot: null,
      sent: null,
    });
    const p = await session.start(replies(status, { read_settings: { ok: settingsFile() }, spots: { ok: [spot(1)] } }));
    const tab = (name: string) => main(p).getByRole('tab', { name });
    const rows = main(p).getByRole('listitem');
    await rail(p, 'Graphics').click();
    await tab('Reports').click();
    await expect.poll(() => rows.allTextContents()).toEqual([expect.stringContaining('Place 1')]);

    // While another screen shows, the window's focus loads nothing for the hidden tab.
    await rail(p, 'Play').click();
    await answer(p, 'spots', { ok: [spot(2), spot(1)] });
    const loads = (await callsTo(p, 'spots')).length;
    await p.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await expect.poll(async () => (await callsTo(p, 'status')).length).toBeGreaterThan(1);
    expect(await callsTo(p, 'spots')).toHaveLength(loads);

    await rail(p, 'Graphics').click();
    await expect.poll(() => tab('Presets').getAttribute('aria-selected')).toBe('true');
    await main(p).getByRole('button', { name: /^Performance/ }).waitFor();
    await tab('Reports').click();
    await expect.poll(() => rows.allTextContents()).toEqual([expect.stringContaining('Place 2'), expect.stringContaining('Place 1')]);
  });

  it('starts the tools on the preferred realm', async () => {
    const p = await session.start(replies(twoRealms()));
    const realm = (name: string) => main(p).getByRole('radio', { name });
    await rail(p, 'Tools').click();
    await expect.poll(() => realm('Veskaroth').getAttribute('aria-checked')).toBe('true');
    await realm('Glaswynde').click();
    await rail(p, 'Play').click();
    await rail(p, 'Tools').click();
    await expect.poll(() => realm('Veskaroth').getAttribute('aria-checked')).toBe('true');

    // The player's realm changes on the play screen: the next visit starts there.
    await answer(p, 'set_prefs', { ok: twoRealms('glaswynde') });
    await rail(p, 'Play').click();
    await main(p).getByRole('button', { name: /Glaswynde/ }).click();
    await expect.poll(() => main(p).getByRole('button', { name: /Glaswynde/ }).getAttribute('aria-pressed')).toBe('true');
    await rail(p, 'Tools').click();
    await expect.poll(() => realm('Glaswynde').getAttribute('aria-checked')).toBe('true');
  });

  it('fades the screen left out, then the one opened in, never both at once', async () => {
    const p = await session.start(replies(twoRealms()));
    await rail(p, 'News').click();
    await rail(p, 'Play').click();
    await expect.poll(() => main(p).locator(':scope > div > div:not([hidden])').count()).toBe(1);
    await p.page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'));
    // Which places show, and how opaque, on every frame from the press on News.
    const frames = await p.page.evaluate(async () => {
      const places = Array.from(document.querySelector('main')!.firstElementChild!.children) as HTMLElement[];
      const play = places.find((place) => !place.hidden);
      const look = (place: HTMLElement) => `${place === play ? 'play' : 'news'} ${Number(getComputedStyle(place).opacity).toFixed(2)}`;
      const seen: string[][] = [];
      const news = Array.from(document.querySelectorAll('nav button')).find((b) => b.textContent?.includes('News'));
      news!.dispatchEvent(new MouseEvent('click', { bubbles: true }));
      // Until News shows whole, 10 s at most on a busy machine.
      const end = performance.now() + 10_000;
      while (performance.now() < end && seen.at(-1)?.join() !== 'news 1.00') {
        await new Promise(requestAnimationFrame);
        seen.push(places.filter((place) => !place.hidden).map(look));
      }
      return seen;
    });
    expect(frames.filter((shown) => shown.length > 1)).toEqual([]);
    const shown = frames.flat();
    const order = shown.map((f) => f.split(' ')[0]);
    const opacity = (i: number) => Number(shown[i].split(' ')[1]);
    // Play fades out first, then News fades in.
    expect(order.lastIndexOf('play')).toBeGreaterThanOrEqual(0);
    expect(order.indexOf('news')).toBeGreaterThan(order.lastIndexOf('play'));
    expect(opacity(order.lastIndexOf('play'))).toBeLessThan(0.5);
    expect(opacity(order.indexOf('news'))).toBeLessThan(0.5);
    expect(opacity(shown.length - 1)).toBe(1);
  });
});
