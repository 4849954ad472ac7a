// A player who chose French, or whose system is French, never sees an English text, not even for a
// frame while the French table is on its way.
import { describe, expect, it } from 'vitest';
import { makeStatus } from '../src/api/fixtures';
import { LANGUAGE_LIMIT_MS } from '../src/i18n/I18nProvider';
import english from '../src/i18n/messages/en';
import french from '../src/i18n/messages/fr';
import type { OpenPage } from './harness';
import { callsTo, pageSession, release as releaseCall, replies } from './session';

const session = pageSession();

// Records, on every animation frame from the first one, each text the page draws: the text of
// every shown text node and every line of the body as laid out.
const recorder = `(() => {
  const seen = new Set();
  Object.defineProperty(window, '__drawn', { value: seen });
  const record = () => {
    if (document.body) {
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const text = node.nodeValue.trim();
        if (text && node.parentElement.checkVisibility()) seen.add(text);
      }
      for (const line of document.body.innerText.split('\\n')) if (line.trim()) seen.add(line.trim());
    }
    requestAnimationFrame(record);
  };
  requestAnimationFrame(record);
})();`;

// The page's timers set for the language limit or longer wait, from the page's start on, and never
// start counting: the page's clock stands still for them. So however long a slow machine holds the
// French texts, the page never reaches the limit at which English stands in for them.
const limitHeld = `(() => {
  const set = window.setTimeout.bind(window);
  const clear = window.clearTimeout.bind(window);
  const held = new Set();
  let next = -1;
  window.setTimeout = (handler, ms, ...rest) => {
    if (ms >= ${LANGUAGE_LIMIT_MS}) {
      held.add(next);
      return next--;
    }
    return set(handler, ms, ...rest);
  };
  window.clearTimeout = (id) => (held.has(id) ? held.delete(id) : clear(id));
})();`;

const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** A message as a pattern of the texts it can give: its fields (placeholders, plurals) match
 * anything. Null for a message with no words of its own. */
function pattern(message: string): RegExp | null {
  const parts: string[] = [];
  let depth = 0;
  let literal = '';
  let words = '';
  for (const c of message) {
    if (c === '{') {
      if (depth++ === 0) {
        parts.push(escape(literal), '[\\s\\S]*?');
        literal = '';
      }
    } else if (c === '}') {
      depth--;
    } else if (depth === 0) {
      literal += c;
      words += /\p{L}/u.test(c) ? c : '';
    }
  }
  parts.push(escape(literal));
  return words.length >= 2 ? new RegExp(`^${parts.join('')}$`) : null;
}

// Every English text that the French table does not say the same way.
const englishOnly = Object.entries(english)
  .filter(([key, text]) => (french as Record<string, string>)[key] !== text)
  .map(([key, text]) => ({ key, text, pattern: pattern(text) }))
  .filter((m): m is { key: string; text: string; pattern: RegExp } => m.pattern !== null);

/** The parts of the page asked for so far (Vite asks for a part with a preload link), but the
 * French texts. */
const partsAsked = (p: OpenPage) =>
  p.page.evaluate(() =>
    Array.from(document.querySelectorAll<HTMLLinkElement>('link[rel=modulepreload]'), (link) => link.href.replace(/.*\//, '')).filter(
      (name) => !name.startsWith('fr-'),
    ),
  );

const frames = (p: OpenPage) => p.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

const offered = { launcher_update: { ok: '0.1.41' } };

// The language chosen on an English system, or the system's own.
describe('a start in French', () => {
  it.for([
    {
      name: 'chosen, an update offered, the game running',
      script: replies(makeStatus({ prefs: { language: 'fr', autoUpdate: false }, running: true }), offered),
      locale: 'en-US',
      // The title bar's button, the play screen and the crash report's toast.
      shown: ['Mettre à jour', 'Le jeu est lancé', /le rapport n° 42 a été envoyé/],
      after: ['launcher_update'],
    },
    {
      name: 'chosen, an update installing',
      script: replies(makeStatus({ prefs: { language: 'fr', autoUpdate: false } }), offered),
      locale: 'en-US',
      // The update overlay over the play screen, and the crash report's toast.
      shown: ['Mise à jour du lanceur', 'Prêt à jouer', /le rapport n° 42 a été envoyé/],
      after: ['launcher_update', 'launcher_update'],
    },
    {
      name: 'the system\'s, the first status failing',
      script: replies(undefined, { status: { err: 'offline|' } }),
      locale: 'fr-FR',
      shown: ['veskaroth.example est injoignable. Vérifiez votre connexion.', 'Réessayer'],
      after: ['status'],
    },
  ])('draws no English text at any frame: $name', async ({ script, locale, shown, after }) => {
    const p = await session.start(script, { locale });
    // Started again with the recorder in place from the first frame, and the French texts held
    // until whatever could speak English before them has been drawn.
    await p.page.context().addInitScript({ content: recorder });
    await p.page.context().addInitScript({ content: limitHeld });
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    await p.page.route('**/assets/fr-*.js', async (route) => {
      await held;
      await route.continue();
    });
    await p.page.reload();
    await p.page.getByRole('banner').waitFor();
    await p.emit('crash-sent', 42);
    await expect.poll(async () => (await p.calls()).filter((c) => after.includes(c.cmd)).length).toBe(after.length);
    // What the answers make the page draw is drawn. A part of the page that speaks (the update
    // overlay) waits for the texts too: had it been asked for, it could show in English once it
    // arrived.
    await frames(p);
    expect(await partsAsked(p)).toEqual([]);
    release();
    for (const text of shown) {
      await p.page.getByText(text).first().waitFor();
    }
    await frames(p);

    const drawn = await p.page.evaluate(() => [...(window as unknown as { __drawn: Set<string> }).__drawn]);
    const english = drawn.flatMap((text) =>
      englishOnly.filter((m) => m.pattern.test(text)).map((m) => `${JSON.stringify(text)} (${m.key}: ${m.text})`),
    );
    expect(english).toEqual([]);
    for (const text of shown) {
      expect(drawn).toContainEqual(typeof text === 'string' ? text : expect.stringMatching(text));
    }
  });
});

describe('the chosen language', () => {
  it('has its texts and settings words asked for together as the page starts, while the first status is on its way', async () => {
    const status = makeStatus({ prefs: { language: 'fr', autoUpdate: false } });
    const p = await session.start(replies(status, { status: { hang: true } }));
    await p.page.context().addInitScript({
      content: `new MutationObserver((_, observer) => {
        if (document.getElementById('root')?.firstChild) {
          window.__firstRender = performance.now();
          observer.disconnect();
        }
      }).observe(document, { childList: true, subtree: true });`,
    });
    const asked: string[] = [];
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    await p.page.route('**/assets/fr-*.js', async (route) => {
      asked.push(route.request().url());
      await held;
      await route.continue();
    });
    await p.page.reload();
    // Both asked for before either has arrived, and the status, asked for, not answered yet.
    await expect.poll(() => new Set(asked).size).toBe(2);
    expect(await callsTo(p, 'status')).toEqual([{ cmd: 'status', args: { refresh: true } }]);
    release();
    await releaseCall(p, 'status', { ok: status });
    await p.page.getByText('Prêt à jouer').waitFor();
    // Before React's first pass over the page, not from it.
    const [starts, firstRender] = await p.page.evaluate(() => [
      performance.getEntriesByType('resource').filter((e) => e.name.includes('/assets/fr-')).map((e) => e.startTime),
      (window as unknown as { __firstRender: number }).__firstRender,
    ] as const);
    expect(starts).toHaveLength(2);
    expect(Math.max(...starts)).toBeLessThan(firstRender);
  });
});
