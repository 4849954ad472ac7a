import { afterAll, beforeAll, expect, it } from 'vitest';
import { controlXPath, startLauncher, type Launcher } from './launcher';
import { open, passAssistant, settled } from './tour';

let l: Launcher;
let starting: Promise<Launcher> | undefined;

beforeAll(async () => {
  starting = startLauncher();
  l = await starting;
  await passAssistant(l);
});
// A start that gave up on its time limit goes on: once it ends, what it started ends too.
afterAll(async () => {
  await (await starting?.catch(() => undefined))?.close();
});

// The readings below rest on it: what the page no longer holds is gone when it is asked to collect.
it('collects the page\'s garbage when asked', async () => {
  await l.driver.executeScript('window.dropped = new WeakRef({ rows: new Array(100_000).fill(1) })');
  await l.driver.executeScript('collectGarbage()');
  expect(await l.driver.executeScript('return window.dropped.deref() === undefined')).toBe(true);
});

it('tells at once when the page cannot collect its garbage', async () => {
  await l.driver.executeScript('window.keptCollect = window.collectGarbage; delete window.collectGarbage');
  try {
    await expect(settled(l, 0)).rejects.toThrow(/no collectGarbage/);
  } finally {
    await l.driver.executeScript('window.collectGarbage = window.keptCollect');
  }
});

it('finds a control only in the screen shown, never in the one fading out', async () => {
  await open(l, 'settings');
  // The screen's part has arrived and its fade has ended.
  await l.control('button', 'Repair');
  await l.still();
  // Counted before the press on Play, and once the page has taken the press, while the settings
  // fade out.
  const counts = await l.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
    const count = () => document.evaluate('count(' + arguments[0] + ')', document, null, XPathResult.NUMBER_TYPE, null).numberValue;
    const before = count();
    [...document.querySelectorAll('nav button')].find((b) => b.textContent.trim() === 'Play').click();
    setTimeout(() => done([before, count(), document.querySelectorAll('[data-screen=settings][inert]').length]));`,
    controlXPath('button', 'Repair'),
  );
  expect(counts).toEqual([1, 0, 1]);
  await open(l, 'play');
});

// Each visit of a screen once left its pictures behind in the web process. With the page's garbage
// collected before each reading, on a two-core machine beside a build, these 30 trips add 18 to 39
// MiB to today's page and 255 to 260 MiB to the same page making its screens anew at each visit:
// the bound holds the first with room to spare and fails the second.
it('keeps the web process flat over 30 round trips between the play screen and the settings', async () => {
  await open(l, 'settings');
  await open(l, 'play');
  const before = await settled(l);
  for (let i = 0; i < 30; ++i) {
    await open(l, 'settings');
    await open(l, 'play');
  }
  const after = await settled(l);
  expect(after.web - before.web).toBeLessThan(100);
  expect(await l.problems()).toEqual([]);
});
