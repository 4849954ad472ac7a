import { mkdir } from 'node:fs/promises';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { makeStatus } from '../src/api/fixtures';
import type { FakeScript } from '../src/shell/fake';
import { macUserAgent, openPage, type OpenPage } from './harness';
import { servePage, type PageServer } from './server';
import { pageDir, shot, shotDir } from './session';


const replies = (extra: FakeScript['replies'] = {}): FakeScript => ({
  replies: {
    status: { ok: makeStatus() },
    read_settings: { ok: { schema: {}, presets: {}, values: {}, path: '/games/wow/Quennmist.ini' } },
    news: { ok: { updated: '', announcements: [], changelog: [] } },
    launcher_update: { ok: null },
    ...extra,
  },
});

let server: PageServer;
let open: OpenPage | undefined;

beforeAll(async () => {
  server = await servePage(pageDir);
  await mkdir(shotDir, { recursive: true });
});
afterAll(() => server.close());

async function start(script: FakeScript = replies(), options: Parameters<typeof openPage>[2] = {}) {
  open = await openPage(server.origin, script, options);
  await open.page.getByRole('navigation').waitFor();
  return open;
}

// Every test ends with a clean page: no error, no violation, no request off the machine.
afterEach(async () => {
  if (open) {
    const problems = await open.problems();
    await open.close();
    open = undefined;
    expect(problems).toEqual([]);
  }
});

const rail = (p: OpenPage) => p.page.getByRole('navigation').getByRole('button');
const titleBar = (p: OpenPage) => p.page.getByRole('banner');

describe('the frame', () => {
  it('shows seven rail entries on Linux, with the version, and is photographed at both sizes', async () => {
    const p = await start();
    await expect.poll(() => rail(p).allTextContents()).toEqual([
      'Play',
      'News',
      'Graphics',
      'Shop',
      'Tools',
      'Guide',
      'Settings',
    ]);
    expect(await p.page.getByRole('navigation').getByText('v0.1.40').count()).toBe(1);
    expect(await p.page.locator('html').getAttribute('lang')).toBe('en');
    expect(await p.page.title()).toBe('Veskaroth');
    await shot(p, 'frame-1180x720');
    await p.page.setViewportSize({ width: 1000, height: 640 });
    await p.page.getByRole('button', { name: 'Settings' }).click();
    await expect.poll(() => p.page.getByRole('heading', { name: 'Settings' }).count()).toBe(1);
    await shot(p, 'frame-1000x640');
  });

  it('shows five rail entries and no window buttons on a Mac', async () => {
    const p = await start(replies(), { userAgent: macUserAgent });
    await expect.poll(() => rail(p).allTextContents()).toEqual(['Play', 'News', 'Shop', 'Tools', 'Settings']);
    // The account pill stays; the window's own buttons go.
    expect(await titleBar(p).getByRole('button', { name: /^(Minimise|Close)$/ }).count()).toBe(0);
  });

  it('switches screens and marks the current entry', async () => {
    const p = await start();
    await p.page.getByRole('button', { name: 'News' }).click();
    await expect.poll(() => p.page.getByRole('heading', { name: 'News' }).count()).toBe(1);
    expect(await p.page.getByRole('button', { name: 'News' }).getAttribute('aria-current')).toBe('page');
    expect(await p.page.getByRole('button', { name: 'Play' }).getAttribute('aria-current')).toBeNull();
  });

  it('minimises and closes through the bridge; the bar drags, its buttons do not', async () => {
    const p = await start();
    await titleBar(p).getByRole('button', { name: 'Minimise' }).click();
    await titleBar(p).getByRole('button', { name: 'Close' }).click();
    const bar = await titleBar(p).boundingBox();
    await p.page.mouse.click(bar!.x + bar!.width / 2, bar!.y + bar!.height / 2);
    // The logo and the name let the press through to the bar.
    await p.page.mouse.click(bar!.x + 40, bar!.y + bar!.height / 2);
    const window = (await p.calls()).map((c) => c.cmd).filter((c) => c.startsWith('window.'));
    expect(window).toEqual(['window.minimize', 'window.close', 'window.startDrag', 'window.startDrag']);
  });

  it('turns launcher-error events and sent crash reports into toasts', async () => {
    const p = await start();
    await p.page.evaluate(() =>
      window.dispatchEvent(new CustomEvent('launcher-error', { detail: 'gameRunning|' })),
    );
    await p.page.evaluate(() => window.dispatchEvent(new CustomEvent('launcher-error', { detail: 'disk on fire' })));
    await p.emit('crash-sent', 4711);
    const toasts = p.page.locator('[data-tone]');
    await expect.poll(() => toasts.count()).toBe(3);
    expect(await p.page.locator('[data-tone="danger"]').allTextContents()).toEqual([
      'Close the game first: its files cannot be changed while it runs.',
      'Unexpected errordisk on fire',
    ]);
    expect(await p.page.locator('[data-tone="primary"]').textContent()).toBe(
      'The game crashed: report #4711 was sent to the team so that we can fix it.',
    );
    await shot(p, 'toasts');
  });

  it('keeps F5, the browser keys, Ctrl+wheel and the context menu from the browser', async () => {
    const p = await start();
    await p.page.evaluate(() => {
      const seen: Record<string, boolean> = {};
      (window as unknown as { __seen: Record<string, boolean> }).__seen = seen;
      window.addEventListener('keydown', (e) => (seen[`key ${e.ctrlKey ? 'Ctrl+' : ''}${e.key}`] = e.defaultPrevented));
      window.addEventListener('wheel', (e) => (seen[`wheel${e.ctrlKey ? ' Ctrl' : ''}`] = e.defaultPrevented));
      window.addEventListener('contextmenu', (e) => {
        seen[`menu ${(e.target as Element).closest('input') ? 'field' : 'page'}`] = e.defaultPrevented;
      });
      const field = document.createElement('input');
      field.id = 'field';
      document.body.append(field);
    });
    await p.page.keyboard.press('F5');
    await p.page.keyboard.press('Control+r');
    await p.page.keyboard.press('Control+a');
    await p.page.mouse.move(600, 300);
    await p.page.keyboard.down('Control');
    await p.page.mouse.wheel(0, 100);
    await p.page.keyboard.up('Control');
    await p.page.mouse.wheel(0, 100);
    await p.page.getByRole('main').click({ button: 'right' });
    await p.page.locator('#field').click({ button: 'right' });
    await expect
      .poll(() => p.page.evaluate(() => (window as unknown as { __seen: Record<string, boolean> }).__seen))
      .toEqual({
        'key F5': true,
        'key Ctrl+Control': false,
        'key Ctrl+r': true,
        'key Ctrl+a': false,
        'wheel Ctrl': true,
        wheel: false,
        'menu page': true,
        'menu field': false,
      });
  });

  it('shows the first-start assistant when no game folder is set', async () => {
    const p = await openPage(server.origin, replies({ status: { ok: makeStatus({ prefs: { gameDir: null } }) } }));
    open = p;
    await p.page.getByRole('heading', { name: 'Welcome to Veskaroth' }).waitFor();
    expect(await p.page.getByRole('navigation').count()).toBe(0);
  });
});

describe('the launcher update', () => {
  it('offers the update in the title bar and shows the overlay with its own progress only', async () => {
    const p = await start(
      replies({
        status: { ok: makeStatus({ running: true }) },
        launcher_update: [{ ok: '0.2.0' }, { hang: true }],
      }),
    );
    const button = titleBar(p).getByRole('button', { name: 'Update' });
    await button.waitFor();
    await button.hover();
    await p.page.getByRole('tooltip').waitFor();
    await shot(p, 'update-offered');
    await button.click();
    const overlay = p.page.getByRole('dialog', { name: 'Updating the launcher' });
    await overlay.waitFor();
    await p.emit('progress', { step: 'patch', name: 'x', done: 5, total: 10, speed: 0, index: 0, count: 1 });
    expect(await overlay.getByRole('progressbar').getAttribute('aria-valuenow')).toBeNull();
    await p.emit('progress', { step: 'launcher', name: '', done: 1_500_000, total: 6_000_000, speed: 0, index: 0, count: 1 });
    await expect.poll(() => overlay.getByText('1.5 MB / 6 MB').count()).toBe(1);
    await shot(p, 'update-overlay');
    const installs = (await p.calls()).filter((c) => c.cmd === 'launcher_update' && c.args.install === true);
    expect(installs).toHaveLength(1);
  });
});
