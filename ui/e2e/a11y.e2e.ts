import { describe, expect, it } from 'vitest';
import { makeStatus } from '../src/api/fixtures';
import type { LauncherStatus, RealmDef } from '../src/api/types';
import type { OpenPage } from './harness';
import { pageSession, replies, settingsFile, shot, shotBoth } from './session';

const session = pageSession();
const base = makeStatus();
const glaswynde: RealmDef = { ...base.feed.realms[0], id: 'glaswynde', name: 'Glaswynde', image: 'realms/glaswynde.webp', accent: 'ice' };

function status(over: Omit<Partial<LauncherStatus>, 'prefs'> & { prefs?: Partial<LauncherStatus['prefs']> } = {}): LauncherStatus {
  const s = makeStatus({ ...over, prefs: { autoUpdate: false, ...over.prefs } });
  return { ...s, feed: { ...s.feed, realms: [s.feed.realms[0], glaswynde] } };
}

const news = {
  ok: {
    updated: '1',
    announcements: [
      { id: 7, title: 'The winter festival begins', date: '2026-12-12T10:00:00Z', realm: 'veskaroth', url: '', markdown: 'Snow and **lights**.', images: [] },
    ],
    changelog: [{ id: 9, title: 'Patch notes', date: '2026-12-10T10:00:00Z', realm: null, url: '', markdown: '', images: [] }],
  },
};

async function open(s: LauncherStatus, extra = {}) {
  const p = await session.start(replies(s, { news, read_settings: { ok: settingsFile() }, ...extra }));
  await p.page.getByRole('navigation').waitFor();
  return p;
}

const go = (p: OpenPage, screen: string) => p.page.getByRole('navigation').getByRole('button', { name: screen }).click();
const focused = (p: OpenPage) => p.page.evaluate(() => document.activeElement?.textContent ?? '');
/** ArrowRight held until the focus reaches `to`: a radio group checks the radio that an arrow key
 * moves the focus to, and it moves the focus a moment after the key goes down. */
async function arrow(p: OpenPage, to: string) {
  await p.page.keyboard.down('ArrowRight');
  await expect.poll(() => focused(p)).toBe(to);
  await p.page.keyboard.up('ArrowRight');
}

/** Small text (under 24 px, or under 18.7 px when bold) whose contrast with what lies under it is
 * below 4.5:1. What lies under it is every background colour of its ancestors laid over the
 * window's colour; text on a gradient (the gold buttons' dark text) and controls that are
 * disabled or dimmed as a whole are not measured. */
const poorContrast = (p: OpenPage) =>
  p.page.evaluate(() => {
    // Any CSS colour (the styles use oklch) as sRGB and alpha, read back from a canvas.
    const pen = document.createElement('canvas').getContext('2d', { willReadFrequently: true })!;
    const parse = (c: string) => {
      pen.clearRect(0, 0, 1, 1);
      pen.fillStyle = c;
      pen.fillRect(0, 0, 1, 1);
      const [r, g, b, a] = pen.getImageData(0, 0, 1, 1).data;
      return [r, g, b, a / 255];
    };
    const over = (top: number[], under: number[]) => [0, 1, 2].map((i) => top[i] * top[3] + under[i] * (1 - top[3])).concat(1);
    const luminance = (c: number[]) => {
      const [r, g, b] = c.slice(0, 3).map((v) => {
        const s = v / 255;
        return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const found: string[] = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const e = node.parentElement!;
      const text = node.textContent!.trim();
      if (!text || e.closest('[disabled], [aria-disabled=true], [aria-hidden=true], .sr-only')) continue;
      const style = getComputedStyle(e);
      const rect = e.getBoundingClientRect();
      if (rect.width === 0 || rect.height === 0 || style.visibility === 'hidden') continue;
      const size = parseFloat(style.fontSize);
      const bold = Number(style.fontWeight) >= 700;
      if (size >= 24 || (bold && size >= 18.66)) continue;
      const chain: Element[] = [];
      let dimmed = false;
      for (let a: Element | null = e; a; a = a.parentElement) {
        chain.unshift(a);
        const look = getComputedStyle(a);
        if (Number(look.opacity) < 1 || look.backgroundImage !== 'none') dimmed = true;
      }
      if (dimmed) continue;
      let under = [5, 8, 16, 1];
      for (const a of chain) under = over(parse(getComputedStyle(a).backgroundColor), under);
      const colour = over(parse(style.color), under);
      const [hi, lo] = [luminance(colour), luminance(under)].sort((x, y) => y - x);
      const ratio = (hi + 0.05) / (lo + 0.05);
      if (ratio < 4.5) found.push(`${text.slice(0, 40)} (${ratio.toFixed(2)})`);
    }
    return found;
  });

/** The colour behind a layer's text: its own background, or the first one drawn under it. */
const background = (p: OpenPage, selector: string) =>
  p.page.locator(selector).last().evaluate((layer) => {
    let e: Element | null = layer;
    while (e && getComputedStyle(e).backgroundColor === 'rgba(0, 0, 0, 0)') e = e.parentElement;
    return e ? getComputedStyle(e).backgroundColor : 'none';
  });
// An opaque colour is written rgb(...); a see-through one rgba(..., alpha).
const opaque = /^rgb\(/;

describe('accessibility', () => {
  it('names the toast region and its close button in the language; the window buttons keep theirs', async () => {
    const p = await open(status({ prefs: { language: 'fr' } }));
    await p.page.evaluate(() => window.dispatchEvent(new CustomEvent('launcher-error', { detail: 'gameRunning|' })));
    const toast = p.page.locator('[data-tone]');
    await toast.waitFor();
    expect(await p.page.getByRole('region', { name: 'Notifications', exact: true }).count()).toBe(1);
    expect(await toast.getByRole('button').getAttribute('aria-label')).toBe('Fermer');
    const bar = p.page.getByRole('banner');
    expect(await bar.getByRole('button', { name: /^(Minimise|Close)$/ }).count()).toBe(2);
    // Bottom right, 16 px from the edges.
    const box = (await p.page.locator('ol').filter({ has: toast }).boundingBox())!;
    expect([1180 - (box.x + box.width), 720 - (box.y + box.height)]).toEqual([16, 16]);
    await shotBoth(p, 'toast-fr');
  });

  it('moves through tabs and radio groups with the arrow keys', async () => {
    const p = await open(status());
    await go(p, 'News');
    await p.page.getByRole('tab', { name: 'Announcements' }).focus();
    await p.page.keyboard.press('ArrowRight');
    await expect.poll(() => p.page.getByRole('tab', { name: 'Changelog' }).getAttribute('aria-selected')).toBe('true');
    // The play screen, hidden now, has its own Patch notes.
    await p.page.getByText('Patch notes').locator('visible=true').first().waitFor();
    await p.page.getByRole('radio', { name: 'Veskaroth' }).focus();
    await arrow(p, 'All realms');
    await expect.poll(() => p.page.getByRole('radio', { name: 'All realms' }).getAttribute('aria-checked')).toBe('true');

    await go(p, 'Tools');
    // Once the news screen has gone: its realm switch has a Veskaroth radio too.
    await expect.poll(() => p.page.getByRole('radiogroup').count()).toBe(1);
    await p.page.getByRole('radio', { name: 'Veskaroth' }).click();
    await expect.poll(() => focused(p)).toBe('Veskaroth');
    await arrow(p, 'Glaswynde');
    await expect.poll(() => p.page.getByRole('radio', { name: 'Glaswynde' }).getAttribute('aria-checked')).toBe('true');
  });

  it('announces the value of a logarithmic slider, not its position', async () => {
    const p = await open(status({ emberlith: { installed: '0.7.0', available: null, enabled: true, held: false } }));
    await go(p, 'Graphics');
    await p.page.getByRole('tab', { name: 'All settings' }).click();
    await p.page.getByLabel('Search the settings').fill('Relief distance');
    const slider = p.page.getByRole('slider', { name: 'Relief distance' });
    const shown = await p.page.getByRole('textbox', { name: 'Relief distance' }).inputValue();
    expect(shown).toMatch(/yd$/);
    expect(await slider.getAttribute('aria-valuetext')).toBe(shown);
  });

  it('keeps the focus inside the update overlay', async () => {
    // The overlay hides the rest of the page from assistive technology, the rail included.
    const p = await session.start(replies(status(), { news, launcher_update: [{ ok: '0.2.0' }, { hang: true }] }));
    const overlay = p.page.getByRole('dialog', { name: 'Updating the launcher' });
    await overlay.waitFor();
    for (let i = 0; i < 4; i++) {
      await p.page.keyboard.press('Tab');
      expect(await overlay.evaluate((d) => d.contains(document.activeElement))).toBe(true);
    }
  });

  it('cuts a long game path in the middle, whole as its tooltip', async () => {
    const path = '/home/ayla/.local/share/bottles/veskaroth/drive_c/Program Files (x86)/World of Warcraft 3.3.5a';
    const p = await open(status({ prefs: { gameDir: path, language: 'fr' }, game: { path, ok: true, locale: 'frFR', problem: null } }));
    await p.page.setViewportSize({ width: 1000, height: 640 });
    await go(p, 'Paramètres');
    const shown = p.page.locator(`[title="${path}"]`);
    await shown.waitFor();
    const [head, tail] = await shown.locator('span').evaluateAll((parts) => parts.map((e) => e.scrollWidth > e.clientWidth));
    expect({ head, tail }).toEqual({ head: true, tail: false });
    await shotBoth(p, 'settings-long-path-fr');
  });

  it.for(['en', 'fr'])('writes small text with a contrast of at least 4.5:1 on every screen (%s)', async (language) => {
    const p = await open(
      status({
        prefs: { language, signedInAs: null },
        emberlith: { installed: '0.7.0', available: null, enabled: true, held: false },
        pending: [{ kind: 'patch', name: 'patch-V.MPQ', size: 250_000_000, from: null, to: null }],
      }),
      { spots: { ok: [] } },
    );
    const poor: string[] = [];
    for (const screen of language === 'en'
      ? ['Play', 'News', 'Graphics', 'Shop', 'Tools', 'Guide', 'Settings']
      : ['Jouer', 'Actualités', 'Graphismes', 'Boutique', 'Outils', 'Guide', 'Paramètres']) {
      await go(p, screen);
      await shot(p, `contrast-${language}-${screen.toLowerCase()}`);
      poor.push(...(await poorContrast(p)).map((t) => `${screen}: ${t}`));
    }
    expect(poor).toEqual([]);
  });
});

describe('layers over text', () => {
  it('draws menus, popovers, tooltips, lists and toasts on an opaque background', async () => {
    const signedIn = status({
      prefs: { signedInAs: 'ayla' },
      emberlith: { installed: '0.7.0', available: null, enabled: true, held: false },
      pending: [{ kind: 'patch', name: 'patch-V.MPQ', size: 250_000_000, from: null, to: null }],
    });
    const p = await open(signedIn, { account_details: { ok: { vornites: 12500, realms: {} } } });
    const bar = p.page.getByRole('banner');

    // The account menu opens over the news cards.
    await bar.getByRole('button', { name: /ayla/ }).click();
    await p.page.getByRole('dialog').waitFor();
    expect(await background(p, '[role=dialog]')).toMatch(opaque);
    await shotBoth(p, 'layers-account-menu');
    await p.page.keyboard.press('Escape');

    await p.page.getByRole('button', { name: 'See what' }).click();
    await p.page.getByRole('dialog').waitFor();
    expect(await background(p, '[role=dialog]')).toMatch(opaque);
    await p.page.keyboard.press('Escape');

    await p.page.evaluate(() => window.dispatchEvent(new CustomEvent('launcher-error', { detail: 'gameRunning|' })));
    await p.page.locator('[data-tone]').waitFor();
    expect(await background(p, '[data-tone]')).toMatch(opaque);

    await p.page.getByRole('navigation').getByRole('button', { name: 'Graphics' }).click();
    await p.page.getByRole('button', { name: 'More' }).click();
    await p.page.getByRole('menu').waitFor();
    expect(await background(p, '[role=menu]')).toMatch(opaque);
    await p.page.keyboard.press('Escape');
    await p.page.getByText('On', { exact: true }).hover();
    await p.page.getByRole('tooltip').waitFor();
    expect(await background(p, '[data-radix-popper-content-wrapper] > *')).toMatch(opaque);

    await p.page.getByRole('navigation').getByRole('button', { name: 'Settings' }).click();
    await p.page.getByRole('combobox', { name: 'Language' }).click();
    await p.page.getByRole('listbox').waitFor();
    expect(await background(p, '[role=listbox]')).toMatch(opaque);
  });
});
