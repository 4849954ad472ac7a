// Screens stay mounted once opened; each time one is opened again, its view starts over as on a
// first opening, without making its pictures anew.
import { describe, expect, it } from 'vitest';
import { makeStatus } from '../src/api/fixtures';
import type { LauncherStatus, NewsPost } from '../src/api/types';
import { answer } from './answers';
import type { OpenPage } from './harness';
import { openingFrames } from './frames';
import { animationsEnded, callsTo, pageSession, release, replies, screenShown, settingsFile, shotBoth } from './session';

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

// The card's announcement is the first with a title, not the first of the list; the changes card
// passes over a change for the other realm.
const news = {
  updated: '1',
  announcements: [
    post('a0', '', null),
    post('a1', 'The festival begins', 'veskaroth', { images: [{ url: 'https://media.chat.example/festival.png', width: 800, height: 400 }] }),
    post('a2', 'A second post', null),
    post('a3', 'Only for Glaswynde', 'glaswynde'),
  ],
  changelog: [post('c0', 'Changes for Glaswynde', 'glaswynde'), post('c1', 'Changes one', null), post('c2', 'Changes two', null)],
  pages: { announcements: 2, changelog: 1 },
};

// A list longer than the window, whose first post reads on below it.
const longNews = {
  updated: '1',
  announcements: Array.from({ length: 16 }, (_, i) =>
    post(`l${i + 1}`, `Post number ${i + 1}`, null, {
      markdown: i === 0 ? Array.from({ length: 40 }, (_, n) => `Paragraph ${n + 1} of the festival's programme.`).join('\n\n') : 'Short.',
    }),
  ),
  changelog: [],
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
  it('starts the news at the post handed over, or at the first announcement from the rail', async () => {
    const p = await session.start(
      replies(twoRealms(), { news: { ok: news }, news_page: { ok: { posts: [post('a4', 'An older post', null)] } } }),
    );
    const card = (name: RegExp) => main(p).getByRole('button', { name });
    await card(/Latest announcement/).waitFor();
    const pictures = await markPictures(p);
    expect(pictures).toBeGreaterThan(0);

    await card(/Latest announcement/).click();
    await expectNewsStart(p, 'Announcements', 'The festival begins');
    // The list's end is in view: the second page comes at once.
    await list(p).getByText('An older post').waitFor();
    // Left on another post, tab and choice of realms.
    await list(p).getByRole('button', { name: /A second post/ }).click();
    await main(p).getByRole('radio', { name: 'All realms' }).click();
    await main(p).getByRole('tab', { name: 'Changelog' }).click();
    await list(p).getByRole('button', { name: /Changes two/ }).click();

    // The changes card: its post, on its tab, this realm only, from the first page again.
    await rail(p, 'Play').click();
    await card(/Latest changes/).click();
    await expectNewsStart(p, 'Changelog', 'Changes one');
    await main(p).getByRole('tab', { name: 'Announcements' }).click();
    await list(p).getByText('An older post').waitFor();
    await expect
      .poll(async () => (await callsTo(p, 'news_page')).map((c) => c.args))
      .toEqual([
        { kind: 'announcements', page: 2 },
        { kind: 'announcements', page: 2 },
      ]);
    await list(p).getByRole('button', { name: /A second post/ }).click();

    // The announcement card again, after another post was read: its post, not the first.
    await rail(p, 'Play').click();
    await card(/Latest announcement/).click();
    await expectNewsStart(p, 'Announcements', 'The festival begins');

    // From the rail, whatever was handed over before: the announcements' first post.
    await rail(p, 'Play').click();
    await rail(p, 'News').click();
    await expectNewsStart(p, 'Announcements', 'Untitled');

    // The play screen was never drawn anew: its pictures are the same elements.
    await rail(p, 'Play').click();
    expect(await keptPictures(p)).toBe(pictures);
  });

  it('asks for the news at every visit while it has none', async () => {
    const p = await session.start(replies(twoRealms(), { news: { hang: true } }));
    const asked = async () => (await callsTo(p, 'news')).length;
    await expect.poll(asked).toBe(1);
    await rail(p, 'News').click();
    await expect.poll(asked).toBe(2);
    // The fade in ends; the spinner, endless, is not waited for.
    await screenShown(p, 'news');
    await rail(p, 'Play').click();
    await rail(p, 'News').click();
    await expect.poll(asked).toBe(3);
  });

  it('drops a page that arrives after the player left and came back', async () => {
    const p = await session.start(
      replies(makeStatus({ prefs: { autoUpdate: false } }), {
        news: { ok: { ...longNews, pages: { announcements: 2, changelog: 1 } } },
        news_page: { hang: true },
      }),
    );
    const more = list(p).getByRole('button', { name: 'Show more' });
    // The end of the list in view asks for the next page.
    const readToTheEnd = () => list(p).evaluate((l) => (l.scrollTop = l.scrollHeight));
    await rail(p, 'News').click();
    await more.waitFor();
    await readToTheEnd();
    await expect.poll(async () => (await callsTo(p, 'news_page')).length).toBe(1);
    await rail(p, 'Play').click();
    await rail(p, 'News').click();
    await more.waitFor();
    // The page asked for at the last visit arrives: this visit is still on its first page.
    await release(p, 'news_page', { ok: { posts: [post('late', 'A page for the last visit', null)] } });
    await answer(p, 'news_page', { ok: { posts: [post('next', 'A page for this visit', null)] } });
    await readToTheEnd();
    await list(p).getByText('A page for this visit').waitFor();
    expect(await list(p).getByText('A page for the last visit').count()).toBe(0);
  });

  it('fades a screen in at its first opening, once its chunk has arrived', async () => {
    const p = await session.start(replies(twoRealms()));
    let letGo!: () => void;
    const held = new Promise<void>((resolve) => (letGo = resolve));
    await p.page.route('**/assets/NewsScreen-*.js', async (route) => {
      await held;
      await route.continue();
    });
    await rail(p, 'News').click();
    await main(p).locator('[data-screen=news] [aria-busy]').waitFor();
    await animationsEnded(p);
    // From the chunk's arrival on: at each frame, whether the screen is drawn and how opaque its
    // place is, until it shows whole.
    await p.page.evaluate(() => {
      const place = document.querySelector<HTMLElement>('[data-screen=news]')!;
      const seen: { drawn: boolean; opacity: number }[] = [];
      const end = performance.now() + 10_000;
      const note = (): unknown => {
        const drawn = place.querySelector('h1') !== null;
        const opacity = Number(getComputedStyle(place).opacity);
        seen.push({ drawn, opacity });
        return (drawn && opacity === 1 && place.getAnimations().length === 0) || performance.now() > end
          ? seen
          : new Promise(requestAnimationFrame).then(note);
      };
      Object.defineProperty(window, '__opening', { value: new Promise(requestAnimationFrame).then(note) });
    });
    letGo();
    const frames: { drawn: boolean; opacity: number }[] = await p.page.evaluate(() => (window as unknown as { __opening: never }).__opening);
    const drawn = frames.filter((f) => f.drawn);
    expect(drawn[0].opacity).toBeLessThan(0.5);
    expect(drawn.at(-1)!.opacity).toBe(1);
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

  it('starts every view of the graphics screen afresh, and keeps it while the player stays', async () => {
    const status = makeStatus({
      prefs: { autoUpdate: false },
      emberlith: { installed: '0.7.0', available: null, enabled: true, held: false },
    });
    const p = await session.start(replies(status, { read_settings: { ok: settingsFile() } }));
    const tab = (name: string) => main(p).getByRole('tab', { name });
    const help = main(p).locator('[data-setting=FarClipMax] p');
    const slider = main(p).getByRole('slider', { name: /Drag to compare/ });
    const scene = () => main(p).locator('button[aria-current=true]').getAttribute('aria-label');
    const expert = main(p).getByRole('switch', { name: 'Expert settings' });
    const search = main(p).getByRole('searchbox', { name: 'Search the settings' });
    const section = () => main(p).locator('nav button[aria-current=page]').textContent();
    const cut = () => help.evaluate((e) => e.classList.contains('line-clamp-2'));

    const leave = async () => {
      await rail(p, 'Play').click();
      await rail(p, 'Graphics').click();
      await expect.poll(() => tab('Presets').getAttribute('aria-selected')).toBe('true');
    };
    const change = async () => {
      await help.click();
      await tab('Compare').click();
      await main(p).getByRole('button', { name: 'Next' }).click();
      await main(p).getByRole('button', { name: 'Next' }).click();
      await slider.press('ArrowRight');
      await tab('All settings').click();
      await expert.click();
      await main(p).locator('nav button').nth(2).click();
      await search.fill('fog');
    };

    await rail(p, 'Graphics').click();
    await help.waitFor();
    await change();
    // While the player stays, each view keeps what was done in it.
    await tab('Presets').click();
    expect(await cut()).toBe(false);
    await tab('Compare').click();
    expect([await scene(), await slider.getAttribute('aria-valuenow')]).toEqual(['3 / 10', '55']);
    await tab('All settings').click();
    expect([await expert.getAttribute('aria-checked'), await search.inputValue()]).toEqual(['true', 'fog']);

    // The next visit starts as the first did.
    await leave();
    expect(await cut()).toBe(true);
    await tab('Compare').click();
    expect([await scene(), await slider.getAttribute('aria-valuenow')]).toEqual(['1 / 10', '50']);
    await tab('All settings').click();
    expect([await expert.getAttribute('aria-checked'), await search.inputValue()]).toEqual(['false', '']);
    expect(await section()).toBe(await main(p).locator('nav button').first().textContent());

    // A dialog a player could not leave open closes with the visit all the same: the screen left by
    // a press on the rail that goes by the dialog.
    const pressRail = (label: string) =>
      p.page.evaluate((l) => Array.from(document.querySelectorAll<HTMLElement>('nav button')).find((b) => b.textContent === l)?.click(), label);
    for (const open of [
      async () => {
        await tab('Presets').click();
        await main(p).getByRole('button', { name: 'Reset all settings' }).click();
      },
      async () => {
        await main(p).getByRole('button', { name: 'More' }).click();
        await p.page.getByRole('menuitem', { name: 'Remove Emberlith' }).click();
      },
    ]) {
      await open();
      await p.page.getByRole('alertdialog').waitFor();
      await pressRail('Play');
      await pressRail('Graphics');
      await expect.poll(() => p.page.getByRole('alertdialog').count()).toBe(0);
    }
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
    await screenShown(p, 'play');
    // Which places show, and how opaque, on every frame from the press on News.
    const frames = await p.page.evaluate(openingFrames, 'News');
    expect(frames.filter((shown) => shown.length > 1)).toEqual([]);
    const shown = frames.flat();
    const order = shown.map((f) => f.screen);
    // Play fades out first, then News fades in.
    expect(order.lastIndexOf('play')).toBeGreaterThanOrEqual(0);
    expect(order.indexOf('news')).toBeGreaterThan(order.lastIndexOf('play'));
    expect(shown[order.lastIndexOf('play')].opacity).toBeLessThan(0.5);
    expect(shown[order.indexOf('news')].opacity).toBeLessThan(0.5);
    expect(shown.at(-1)).toMatchObject({ screen: 'news', opacity: 1 });
  });

  it.for([
    ['en', { news: 'News', settings: 'Settings', play: 'Play' }],
    ['fr', { news: 'Actualités', settings: 'Paramètres', play: 'Jouer' }],
  ] as const)('reads every visit from the top, from its first frame on (%s)', async ([language, label]) => {
    const p = await session.start(replies(makeStatus({ prefs: { autoUpdate: false, language } }), { news: { ok: longNews } }));
    const scrollDown = (selector: string) =>
      main(p).locator(selector).evaluate((area) => {
        area.scrollTop = area.scrollHeight;
        return area.scrollTop;
      });
    await rail(p, label.news).click();
    await article(p).getByText('Paragraph 40').waitFor();
    expect(await scrollDown('[data-testid=news-list]')).toBeGreaterThan(0);
    expect(await scrollDown('article')).toBeGreaterThan(0);
    await rail(p, label.settings).click();
    await main(p).getByRole('heading', { level: 1, name: label.settings }).waitFor();
    expect(await scrollDown('[data-screen=settings]')).toBeGreaterThan(0);
    await rail(p, label.play).click();
    await screenShown(p, 'play');

    // Each screen opened again shows at its top in the first frame the player sees, and stays there.
    for (const screen of ['news', 'settings'] as const) {
      const frames = (await p.page.evaluate(openingFrames, label[screen])).flat();
      expect(frames.filter((f) => f.screen === screen).length).toBeGreaterThan(0);
      expect(frames.filter((f) => f.scrolled.length > 0)).toEqual([]);
    }
    await rail(p, label.news).click();
    await shotBoth(p, `news-rail-visit-long-article-${language}`);
  });
});
