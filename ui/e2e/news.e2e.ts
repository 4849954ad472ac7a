import { describe, expect, it } from 'vitest';
import { makeStatus } from '../src/api/fixtures';
import type { NewsFeed, NewsPost } from '../src/api/types';
import type { FakeReply } from '../src/shell/fake';
import type { OpenPage } from './harness';
import { callsTo, pageSession, replies, shotBoth } from './session';

const session = pageSession();

const post = (id: string | number, over: Partial<NewsPost> = {}): NewsPost => ({
  id,
  title: `Post ${id}`,
  date: '2026-04-30T18:05:00Z',
  realm: null,
  url: `https://chat.example/posts/${id}`,
  markdown: `Body of post ${id}.`,
  images: [],
  ...over,
});

const hostile = [
  '# Patch notes',
  'Some **bold** words and `inline code`.',
  '<img src="x" onerror="window.__pwned=1">',
  '<script>window.__pwned=2</script>',
  '- first',
  '- second',
  '',
  '> quoted',
  '',
  '[plain http](http://example.org/a) and [secure](https://example.org/b)',
  '',
  '![allowed](https://cdn.chat.example/pic.png) ![elsewhere](https://evil.example/pic.png)',
].join('\n');

const firstPage = Array.from({ length: 14 }, (_, i) =>
  post(i + 1, { realm: i === 0 ? 'veskaroth' : i === 1 ? 'glaswynde' : null }),
);
firstPage[0] = {
  ...firstPage[0],
  title: 'Patch 3.4 is live',
  markdown: hostile,
  images: [
    { url: 'https://media.chat.example/lead.png', width: 1200, height: 600 },
    { url: 'https://media.chat.example/second.png', width: 400, height: 300 },
  ],
};

function feed(pages?: NewsFeed['pages']): NewsFeed {
  return { updated: '1', announcements: firstPage, changelog: [post('c1', { title: '' })], pages };
}

async function openNews(news: NewsFeed, extra: Record<string, FakeReply | FakeReply[]> = {}, language: string | null = null) {
  const p = await session.start(
    replies(makeStatus({ prefs: { autoUpdate: false, language } }), { news: { ok: news }, open: { ok: null }, ...extra }),
  );
  await p.page.getByRole('navigation').getByRole('button').nth(1).click();
  await p.page.getByRole('article').waitFor();
  return p;
}

const list = (p: OpenPage) => p.page.getByTestId('news-list');

describe('the news screen', () => {
  it('renders markdown without raw HTML, and opens only https links', async () => {
    const p = await openNews(feed());
    const article = p.page.getByRole('article');
    await article.getByRole('heading', { name: 'Patch notes' }).waitFor();
    expect(await article.locator('script').count()).toBe(0);
    expect(await article.locator('img[onerror]').count()).toBe(0);
    expect(await p.page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
    // The picture on another host is not drawn; the allowed ones are.
    expect(await article.locator('img[src*="evil.example"]').count()).toBe(0);
    expect(p.pictures()).toEqual(
      expect.arrayContaining(['https://cdn.chat.example/pic.png', 'https://media.chat.example/lead.png']),
    );

    const start = p.page.url();
    await article.getByRole('link', { name: 'plain http' }).click();
    await article.getByRole('link', { name: 'plain http' }).click({ button: 'middle' });
    await article.getByRole('link', { name: 'secure' }).click();
    await article.getByRole('link', { name: 'secure' }).click({ button: 'middle' });
    await expect.poll(async () => (await callsTo(p, 'open')).length).toBe(2);
    expect((await callsTo(p, 'open')).map((c) => c.args)).toEqual([
      { what: 'url', url: 'https://example.org/b' },
      { what: 'url', url: 'https://example.org/b' },
    ]);
    expect(p.page.url()).toBe(start);
    expect(p.page.context().pages()).toHaveLength(1);
  });

  it('loads page 2 once when the list is scrolled, without repeating posts', async () => {
    const p = await openNews(feed({ announcements: 3, changelog: 1 }), {
      news_page: [{ ok: { posts: [post(14), post(15), post('16')] } }, { hang: true }],
    });
    await p.page.getByRole('radio', { name: 'All realms' }).click();
    await expect.poll(() => list(p).getByRole('listitem').count()).toBe(14);
    expect(await callsTo(p, 'news_page')).toHaveLength(0);
    await list(p).evaluate((e) => e.scrollTo(0, e.scrollHeight));
    await expect.poll(() => list(p).getByRole('listitem').count()).toBe(16);
    // Page 3 is asked for once too and hangs: no more calls pile up.
    await list(p).evaluate((e) => e.scrollTo(0, e.scrollHeight));
    await expect.poll(async () => (await callsTo(p, 'news_page')).length).toBe(2);
    expect((await callsTo(p, 'news_page')).map((c) => c.args)).toEqual([
      { kind: 'announcements', page: 2 },
      { kind: 'announcements', page: 3 },
    ]);
  });

  it('stops paging after a failed page', async () => {
    const p = await openNews(feed({ announcements: 4, changelog: 1 }), { news_page: { err: 'offline|' } });
    await p.page.getByRole('radio', { name: 'All realms' }).click();
    await list(p).evaluate((e) => e.scrollTo(0, e.scrollHeight));
    await expect.poll(async () => (await callsTo(p, 'news_page')).length).toBe(1);
    await expect.poll(() => list(p).getByRole('button', { name: 'Show more' }).count()).toBe(0);
    await list(p).evaluate((e) => e.scrollTo(0, 0));
    await list(p).evaluate((e) => e.scrollTo(0, e.scrollHeight));
    expect(await callsTo(p, 'news_page')).toHaveLength(1);
  });

  it('filters to the realm, switches tabs and chooses posts', async () => {
    const p = await openNews(feed());
    // This realm only: the Glaswynde post is left out.
    await expect.poll(() => list(p).getByRole('listitem').count()).toBe(13);
    expect(await list(p).getByText('GLASWYNDE').count()).toBe(0);
    await list(p).getByRole('button', { name: /Post 5/ }).click();
    await p.page.getByRole('article').getByText('Body of post 5.').waitFor();
    expect(await callsTo(p, 'news_page')).toHaveLength(0);
    await p.page.getByRole('tab', { name: 'Changelog' }).click();
    await p.page.getByRole('article').getByRole('heading', { name: 'Untitled' }).waitFor();
  });

  it('shows the empty text when nothing is left for the realm', async () => {
    const p = await session.start(
      replies(makeStatus({ prefs: { autoUpdate: false } }), {
        news: { ok: { updated: '1', announcements: [post(1, { realm: 'glaswynde' })], changelog: [] } },
      }),
    );
    await p.page.getByRole('navigation').getByRole('button', { name: 'News' }).click();
    await p.page.getByText('Nothing to read here yet.').waitFor();
  });

  it.each(['en', 'fr'])('is photographed in %s', async (language) => {
    const p = await openNews(feed({ announcements: 2, changelog: 1 }), { news_page: { hang: true } }, language);
    await p.page.getByRole('article').getByRole('heading', { name: /Patch/ }).first().waitFor();
    await shotBoth(p, `news-${language}`);
  });
});
