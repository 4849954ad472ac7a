// A player who chose French on an English system never sees an English text, not even for a
// frame while the French table is on its way.
import { describe, expect, it } from 'vitest';
import { makeStatus } from '../src/api/fixtures';
import english from '../src/i18n/messages/en';
import french from '../src/i18n/messages/fr';
import { pageSession, replies } from './session';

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

describe('a start in French on an English system', () => {
  it('draws no English text at any frame, in the title bar, the body or a toast', async () => {
    const p = await session.start(replies(makeStatus({ prefs: { language: 'fr', autoUpdate: false } })));
    // Started again with the recorder in place from the first frame, and the French texts slow to
    // come, as on a busy machine.
    await p.page.context().addInitScript({ content: recorder });
    await p.page.route('**/assets/fr-*.js', async (route) => {
      await new Promise((r) => setTimeout(r, 500));
      await route.continue();
    });
    await p.page.reload();
    // A crash report sent while the French texts are on their way.
    await p.page.getByRole('banner').waitFor();
    await p.emit('crash-sent', 42);
    await p.page.getByRole('banner').getByRole('button', { name: 'Se connecter' }).waitFor();
    await p.page.getByText('Prêt à jouer').waitFor();
    await p.page.locator('[data-tone="primary"]').waitFor();
    await p.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

    const drawn = await p.page.evaluate(() => [...(window as unknown as { __drawn: Set<string> }).__drawn]);
    const english = drawn.flatMap((text) =>
      englishOnly.filter((m) => m.pattern.test(text)).map((m) => `${JSON.stringify(text)} (${m.key}: ${m.text})`),
    );
    expect(english).toEqual([]);
    expect(drawn).toContain('Jouer');
    expect(drawn).toContainEqual(expect.stringMatching(/le rapport n° 42 a été envoyé/));
  });
});
