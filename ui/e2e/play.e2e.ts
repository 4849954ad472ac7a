import { describe, expect, it } from 'vitest';
import { makeStatus } from '../src/api/fixtures';
import type { LauncherStatus, RealmDef } from '../src/api/types';
import type { FakeReply } from '../src/shell/fake';
import type { OpenPage } from './harness';
import { callsTo, pageSession, release, replies, shot, shotBoth } from './session';

const session = pageSession();
const base = makeStatus();
const glaswynde: RealmDef = {
  ...base.feed.realms[0],
  id: 'glaswynde',
  name: 'Glaswynde',
  tagline: { en: 'Frost and old kings', fr: 'Le givre et les anciens rois' },
  image: 'realms/glaswynde.webp',
  accent: 'ice',
  badge: 'x1',
};

/** Two realms, a notice, pending items and news: everything the screen can show. */
function richStatus(language: string | null = null, over: Partial<LauncherStatus> = {}): LauncherStatus {
  const status = makeStatus({ prefs: { language, autoUpdate: false } });
  return {
    ...status,
    feed: {
      ...status.feed,
      realms: [status.feed.realms[0], glaswynde],
      notice: {
        id: 'n1',
        level: 'warning',
        text: { en: 'Realm maintenance on Tuesday from 8 to 10.', fr: 'Maintenance du royaume mardi de 8 h à 10 h.' },
        url: 'https://veskaroth.example/maintenance',
      },
    },
    pending: [
      { kind: 'patch', name: 'patch-V.MPQ', size: 250_000_000, from: null, to: null },
      { kind: 'emberlith', name: 'Emberlith', size: 48_000_000, from: '0.6.0', to: '0.7.0' },
    ],
    ...over,
  };
}

const news = {
  ok: {
    updated: '1',
    announcements: [
      { id: 7, title: 'The winter festival begins', date: '2026-12-12T10:00:00Z', realm: 'veskaroth', url: '', markdown: '', images: [] },
    ],
    changelog: [{ id: 9, title: '', date: '2026-12-10T10:00:00Z', realm: null, url: '', markdown: '', images: [] }],
  },
};

async function play(status: LauncherStatus, extra: Record<string, FakeReply | FakeReply[]> = {}) {
  const p = await session.start(replies(status, { news, ...extra }));
  await p.page.getByRole('navigation').waitFor();
  return p;
}

const playButton = (p: OpenPage) => p.page.getByRole('main').locator('button.play-button');
const progress = (p: OpenPage, step: string, done: number, total: number, extra = {}) =>
  p.emit('progress', { step, name: 'patch-V.MPQ', done, total, speed: 0, index: 0, count: 1, ...extra });

describe('the play screen', () => {
  it('starts the update at start only once its first frame is drawn', async () => {
    const status = makeStatus({ pending: [{ kind: 'patch', name: 'patch-V.MPQ', size: 3, from: null, to: '2' }] });
    const p = await session.start(replies(status, { play: { hang: true } }));
    // Started again noting, when the page sends play, whether the play screen was drawn by then.
    await p.page.context().addInitScript({
      content: `(() => {
        const fake = window.__fake;
        const invoke = fake.invoke;
        fake.invoke = (cmd, args) => {
          if (cmd === 'play') window.__drawnAtPlay = performance.getEntriesByName('play-drawn').length > 0;
          return invoke(cmd, args);
        };
      })();`,
    });
    await p.page.reload();
    await expect.poll(async () => (await callsTo(p, 'play')).map((c) => c.args)).toEqual([{ launch: false }]);
    expect(await p.page.evaluate(() => (window as unknown as { __drawnAtPlay: boolean }).__drawnAtPlay)).toBe(true);
  });

  it('asks for its status with a refresh before its first render, and once', async () => {
    const p = await session.start(replies(richStatus(), { news }));
    await p.page.context().addInitScript({
      content: `(() => {
        const fake = window.__fake;
        const invoke = fake.invoke;
        fake.invoke = (cmd, args) => {
          if (cmd === 'status') window.__drawnAtStatus = document.getElementById('root')?.childElementCount ?? 0;
          return invoke(cmd, args);
        };
      })();`,
    });
    await p.page.reload();
    await p.page.getByRole('navigation').waitFor();
    expect(await callsTo(p, 'status')).toEqual([{ cmd: 'status', args: { refresh: true } }]);
    expect(await p.page.evaluate(() => (window as unknown as { __drawnAtStatus: number }).__drawnAtStatus)).toBe(0);
  });

  it('blurs its panels from its second frame on: in its first, the realm picture has not begun to show', async () => {
    const p = await session.start(replies(richStatus(), { news }));
    // Started again noting what each frame shows, read once its last animation callback has run.
    // (The page's stylesheet blurs through -webkit-backdrop-filter, which Chromium does not draw:
    // the frame's mark is read rather than the panels' style.)
    await p.page.context().addInitScript({
      content: `(() => {
        const frames = (window.__frames = new Map());
        const read = (at) => {
          const picture = document.querySelector('main [aria-hidden] img');
          if (picture && document.querySelector('main .glass')) {
            const unblurred = document.querySelectorAll('main [data-unblurred] :is(.glass, .backdrop-blur)').length;
            frames.set(at, { unblurred, picture: Number(getComputedStyle(picture).opacity) });
          }
        };
        const raf = window.requestAnimationFrame;
        window.requestAnimationFrame = (callback) =>
          raf.call(window, (at) => {
            try {
              return callback(at);
            } finally {
              read(at);
            }
          });
        const watch = () => window.requestAnimationFrame(() => frames.size < 6 && watch());
        watch();
      })();`,
    });
    await p.page.reload();
    const frames = () =>
      p.page.evaluate(() => [...(window as unknown as { __frames: Map<number, { unblurred: number; picture: number }> }).__frames.values()]);
    await expect.poll(async () => (await frames()).length).toBeGreaterThanOrEqual(6);
    const [first, ...later] = await frames();
    // The notice, the character card, the news and the status panel.
    expect(first).toEqual({ unblurred: 5, picture: 0 });
    expect(later.map((f) => f.unblurred)).toEqual(later.map(() => 0));
  });

  it('shows progress with a total of 0, then bytes, speed, time left and the step counter', async () => {
    const p = await play(richStatus(), { play: { hang: true } });
    await playButton(p).click();
    await progress(p, 'patch', 0, 0);
    const bar = p.page.getByRole('main').getByRole('progressbar');
    await bar.waitFor();
    expect(await bar.getAttribute('aria-valuenow')).toBeNull();
    expect(await p.page.getByText(' / ').count()).toBe(0);
    await progress(p, 'patch', 50_000_000, 250_000_000, { speed: 1_000_000, index: 0, count: 2 });
    await p.page.getByText('50 MB').waitFor();
    expect(await bar.getAttribute('aria-valuenow')).toBe('20');
    const line = await p.page.getByRole('main').locator('.glass').last().textContent();
    expect(line).toContain('Downloading patch-V.MPQ · step 1 of 2');
    expect(line).toContain('50 MB / 250 MB | 1 MB/s | 3m 20s left');
    expect(await playButton(p).textContent()).toBe('Updating');
    await shotBoth(p, 'play-progress-en');
    await progress(p, 'setup', 3, 4);
    await p.page.getByText('75 %').waitFor();
    expect(await p.page.getByRole('button', { name: 'Pause the download' }).count()).toBe(0);
    await progress(p, 'done', 1, 1);
    await p.page.getByText('Checking for updates…').waitFor();
  });

  it('keeps the French step counter whole at 1000x640 and cuts the file name instead', async () => {
    const p = await play(richStatus('fr'), { play: { hang: true } });
    await p.page.setViewportSize({ width: 1000, height: 640 });
    await playButton(p).click();
    const name = 'patch-V-avec-un-nom-vraiment-long.MPQ';
    await progress(p, 'patch', 50_000_000, 250_000_000, { name, speed: 1_000_000, index: 0, count: 2 });
    const counter = p.page.getByText(' · étape 1 sur 2', { exact: true });
    await counter.waitFor();
    const line = counter.locator('..');
    expect(await line.getAttribute('title')).toBe(`Téléchargement de ${name} · étape 1 sur 2`);
    // The counter ends inside its line and is not cut itself; the name is.
    const fits = await counter.evaluate((e) => {
      const own = e.getBoundingClientRect();
      const box = e.parentElement!.getBoundingClientRect();
      return { inside: own.right <= box.right + 0.5, whole: e.scrollWidth <= e.clientWidth };
    });
    expect(fits).toEqual({ inside: true, whole: true });
    expect(await line.locator('span').first().evaluate((e) => e.scrollWidth > e.clientWidth)).toBe(true);
    await shotBoth(p, 'play-progress-fr');
  });

  it('pauses a launch run and resumes it with launch true', async () => {
    const p = await play(richStatus(), { play: { hang: true }, pause: { ok: null } });
    await playButton(p).click();
    await progress(p, 'patch', 10, 100);
    await p.page.getByRole('button', { name: 'Pause the download' }).hover();
    const tip = p.page.getByRole('tooltip', { name: 'Pause the download' });
    await tip.waitFor();
    await p.page.getByRole('button', { name: 'Pause the download' }).click();
    expect(await callsTo(p, 'pause')).toHaveLength(1);
    await release(p, 'play', { err: 'paused|' });
    await p.page.getByText('Download paused').waitFor();
    // The button's tooltip goes with it: nothing stale stays over the paused line.
    expect(await tip.count()).toBe(0);
    expect(await playButton(p).textContent()).toBe('Resume');
    await shotBoth(p, 'play-paused-en');
    await playButton(p).click();
    await expect.poll(async () => (await callsTo(p, 'play')).map((c) => c.args.launch)).toEqual([true, true]);
  });

  it("shows a toast when the notice's link cannot be opened", async () => {
    const p = await play(richStatus(), { open: { err: 'other|no browser' } });
    await p.page.getByRole('button', { name: 'Read more' }).click();
    await p.page.locator('[data-tone="danger"]').getByText('no browser').waitFor();
  });

  it('keeps a closed notice closed after a reload', async () => {
    const p = await play(richStatus(), { open: { ok: null } });
    const notice = p.page.getByText('Realm maintenance', { exact: false });
    await notice.waitFor();
    await p.page.getByRole('button', { name: 'Read more' }).click();
    await expect.poll(async () => (await callsTo(p, 'open')).map((c) => c.args.url)).toEqual([
      'https://veskaroth.example/maintenance',
    ]);
    await p.page.getByRole('button', { name: 'Close', exact: true }).last().click();
    await expect.poll(() => notice.count()).toBe(0);
    await p.page.reload();
    await p.page.getByRole('navigation').waitFor();
    await p.page.getByRole('heading', { name: 'Veskaroth' }).waitFor();
    expect(await notice.count()).toBe(0);
  });

  it('switches realms with the cards, locked while the game runs', async () => {
    const p = await play(richStatus(), { set_prefs: { ok: richStatus(null, { prefs: { ...base.prefs, realm: 'glaswynde' } }) } });
    await p.page.getByRole('button', { name: /^Glaswynde/ }).click();
    await expect.poll(async () => (await callsTo(p, 'set_prefs')).map((c) => c.args.prefs)).toEqual([{ realm: 'glaswynde' }]);
    await p.page.getByRole('heading', { name: 'Glaswynde' }).waitFor();
    await p.emit('game', true);
    await p.page.getByText('The game is running').waitFor();
    expect(await p.page.getByRole('button', { name: /^Veskaroth/ }).isDisabled()).toBe(true);
    expect(await p.page.getByRole('button', { name: /^Glaswynde/ }).isDisabled()).toBe(false);
    expect(await playButton(p).textContent()).toBe('In game');
    await shot(p, 'play-running-en-1180x720');
  });

  it('shows the realm cards with the pictures made at their size, the backdrop whole', async () => {
    const p = await play(richStatus());
    const drawn = (selector: string) =>
      p.page.locator(selector).evaluateAll((pictures: HTMLImageElement[]) =>
        pictures.map((i) => (i.complete ? [new URL(i.currentSrc).pathname, i.naturalWidth, i.naturalHeight] : null)),
      );
    const cards = 'main button[aria-pressed] img';
    await p.page.getByRole('button', { name: /^Glaswynde/ }).waitFor();
    await expect.poll(() => drawn(cards)).toEqual([
      ['/realms/card/veskaroth.webp', 208, 117],
      ['/realms/card/glaswynde.webp', 208, 117],
    ]);
    expect(await drawn('main [aria-hidden] > img')).toEqual([['/realms/veskaroth.webp', 960, 540]]);
  });

  it('hides the news column below 1024 px and shows no realm cards for a single realm', async () => {
    const single = makeStatus();
    const p = await play(single);
    await p.page.getByText('The winter festival begins').waitFor();
    expect(await p.page.getByRole('button', { name: /^Veskaroth/ }).count()).toBe(0);
    await p.page.getByText('Enhanced graphics · Ultra').waitFor();
    await p.page.setViewportSize({ width: 1000, height: 640 });
    await expect.poll(() => p.page.getByText('The winter festival begins').count()).toBe(0);
    await p.page.setViewportSize({ width: 1180, height: 720 });
    await p.page.getByText('The winter festival begins').click();
    await expect
      .poll(() => p.page.getByRole('navigation').getByRole('button', { name: 'News' }).getAttribute('aria-current'))
      .toBe('page');
  });

  // One case per state and language, each on a page of its own.
  const states: [string, (language: string) => LauncherStatus, Record<string, FakeReply>][] = [
    ['pending', (language) => richStatus(language), {}],
    ['ready', (language) => richStatus(language, { pending: [] }), {}],
    ['offline', (language) => richStatus(language, { online: false }), {}],
    ['error', (language) => richStatus(language, { pending: [] }), { play: { err: 'cannotWrite|Data/patch-V.MPQ' } }],
    ['nogame', (language) => richStatus(language, { game: { path: '/games/wow', ok: false, locale: null, problem: 'noWow' } }), {}],
  ];
  it.for(['en', 'fr'].flatMap((language) => states.map(([name, status, extra]) => [name, language, status, extra] as const)))(
    'photographs the status line %s in %s',
    async ([name, language, status, extra]) => {
      const p = await play(status(language), extra);
      await p.page.getByRole('main').locator('.glass').last().waitFor();
      if (name === 'error') {
        await playButton(p).click();
        await p.page.getByRole('button', { name: /^(Try again|Réessayer)$/ }).waitFor();
      }
      await shotBoth(p, `play-${name}-${language}`);
      if (name === 'pending') {
        await p.page.getByRole('button', { name: /^(See what|Voir le détail|Voir)/ }).click();
        const details = p.page.getByRole('dialog');
        await details.waitFor();
        // The list opens above the bottom panel, never over it.
        await shotBoth(p, `play-details-${language}`, async () => {
          const panel = p.page.getByRole('main').locator('.glass').filter({ has: p.page.locator('button.play-button') });
          await expect
            .poll(async () => (await details.boundingBox())!.y + (await details.boundingBox())!.height)
            .toBeLessThanOrEqual((await panel.boundingBox())!.y);
        });
      }
    },
  );
});
