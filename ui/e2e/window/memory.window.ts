import { afterAll, beforeAll, expect, it } from 'vitest';
import { startLauncher, type Launcher } from './launcher';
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

// Each visit of a screen once left its pictures behind in the web process: 280 MB over these 30
// trips on a busy two-core machine. With the screens kept and the tiles painted on the processor,
// they add about 25 to 30 MB there, and up to 100 seen once: the bound holds such a machine and
// still fails a page that makes its screens anew.
it('keeps the web process flat over 30 round trips between the play screen and the settings', async () => {
  await open(l, 'settings');
  await open(l, 'play');
  const before = await settled(l);
  for (let i = 0; i < 30; ++i) {
    await open(l, 'settings');
    await open(l, 'play');
  }
  const after = await settled(l);
  expect(after.web - before.web).toBeLessThan(150);
  expect(await l.problems()).toEqual([]);
});
