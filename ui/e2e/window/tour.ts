// Moving through the screens of a running launcher and reading what its processes hold, for the
// memory test here and the soak in bench/window/.
import { readFile, readdir } from 'node:fs/promises';
import { spawn } from 'node:child_process';
import { Builder, By, until, type WebDriver } from 'selenium-webdriver';
import { openingFrames, showsAlone, type PlaceFrame } from '../frames';
import { driverReady, freePort, type Launcher } from './launcher';

export const railScreens = ['play', 'news', 'graphics', 'shop', 'tools', 'guide', 'settings'] as const;
export type RailScreen = (typeof railScreens)[number];

const railLabels: Record<RailScreen, string> = {
  play: 'Play',
  news: 'News',
  graphics: 'Graphics',
  shop: 'Shop',
  tools: 'Tools',
  guide: 'Guide',
  settings: 'Settings',
};

/** Goes through the first-start assistant and waits for the first update to end: the rail is
 * shown on the play screen, with nothing left downloading. */
export async function passAssistant(l: Launcher) {
  await l.click("Let's start");
  await (await l.listedGame()).click();
  await l.click('Next');
  await l.sees('Glaswynde');
  await l.click('Next');
  await (await l.driver.wait(until.elementLocated(By.xpath("//button[starts-with(normalize-space(.), 'Balanced')]")), 15_000)).click();
  await l.click('Finish');
  await l.sees('Ready to play', 120_000);
}

/** Opens a screen from the rail and waits until it is the current one and its place shows alone
 * (the screen left has faded out). */
export async function open(l: Launcher, screen: RailScreen) {
  const xpath = `//nav/button[.//span[normalize-space(text())='${railLabels[screen]}']]`;
  const button = await l.driver.wait(until.elementLocated(By.xpath(xpath)), 15_000, `no rail button ${screen}`);
  await button.click();
  await l.driver.wait(async () => (await button.getAttribute('aria-current')) === 'page', 15_000, `${screen} never opens`);
  await l.driver.wait(
    () => l.driver.executeScript(`return (${showsAlone.toString()})(arguments[0])`, screen),
    15_000,
    `${screen} never shows alone`,
  );
  // Two frames: the screen has been drawn.
  await l.driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))');
}

/** Presses the rail's entry labelled `label` and returns what each frame showed until the screen
 * opened shows whole (see `openingFrames`). */
export async function openingFramesOf(l: Launcher, label: string): Promise<PlaceFrame[][]> {
  return l.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
    (${openingFrames.toString()})(arguments[0]).then(done, (e) => done(String(e)));`,
    label,
  );
}

interface Proc {
  pid: number;
  ppid: number;
  name: string;
}

async function processes(): Promise<Proc[]> {
  const found: Proc[] = [];
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await readFile(`/proc/${entry}/stat`, 'utf8').catch(() => '');
    const close = stat.lastIndexOf(')');
    if (close < 0) continue;
    const name = stat.slice(stat.indexOf('(') + 1, close);
    const ppid = Number(stat.slice(close + 2).split(' ')[1]);
    found.push({ pid: Number(entry), ppid, name });
  }
  return found;
}

async function pssKiB(pid: number): Promise<number> {
  const text = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '');
  return Number(/^Pss:\s+(\d+) kB/m.exec(text)?.[1] ?? 0);
}

export interface Footprint {
  /** The web process's PSS, in MiB. */
  web: number;
  /** The launcher and every process under it, in MiB. */
  tree: number;
}

/** The PSS of the program (the launcher unless named) that this process's driver started, and of
 * its web process. */
async function footprint(program = 'veskaroth-launcher'): Promise<Footprint> {
  const all = await processes();
  const under = (root: Proc) => {
    const tree = [root];
    for (let i = 0; i < tree.length; ++i) tree.push(...all.filter((p) => p.ppid === tree[i].pid));
    return tree;
  };
  // Other launchers may run on the machine: only the one this process's driver started counts.
  const self = all.find((p) => p.pid === process.pid)!;
  // The kernel keeps the first 15 bytes of a program's name.
  const launcher = under(self).filter((p) => p.name === program.slice(0, 15));
  if (launcher.length !== 1) throw new Error(`expected one ${program} process, found ${launcher.length}`);
  const tree = under(launcher[0]);
  const web = tree.filter((p) => p.name.startsWith('WebKitWebProces'));
  if (web.length !== 1) throw new Error(`expected one web process, found ${web.length}`);
  const sizes = await Promise.all(tree.map((p) => pssKiB(p.pid)));
  return { web: (await pssKiB(web[0].pid)) / 1024, tree: sizes.reduce((a, b) => a + b, 0) / 1024 };
}

/** Lets the page and WebKit finish what a screen change started (fades, decoding), collects the
 * page's garbage (the tests' web-process extension gives it `collectGarbage`), lets WebKit hand
 * back what that freed, then reads the footprint of `program`, the one `l` drives. */
export async function settled(l: { driver: WebDriver }, ms = 5_000, program?: string): Promise<Footprint> {
  // Without the extension the collection would throw in a timer, out of the script's reach, and the
  // wait would run into the driver's limit instead of saying why.
  if (await l.driver.executeScript('return typeof collectGarbage !== "function"')) {
    throw new Error("the page has no collectGarbage(): the tests' web-process extension is not loaded (VL_WEB_EXTENSIONS)");
  }
  await l.driver.executeAsyncScript(`const done = arguments[0];
    setTimeout(() => { collectGarbage(); setTimeout(done, 1000); }, ${ms})`);
  return footprint(program);
}

/** A program other than the launcher (one that lets WebKitWebDriver drive it, under the name
 * `browserName` it gives itself) in a window of its own; `started` is when the driver was asked to
 * start it (milliseconds since the epoch). */
export async function startProgram(binary: string, browserName: string): Promise<{ driver: WebDriver; started: number; close(): Promise<void> }> {
  const port = await freePort();
  const service = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], { stdio: 'ignore' });
  await driverReady(service, port, () => '');
  const started = Date.now();
  const driver = await new Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities({ browserName, 'webkitgtk:browserOptions': { binary, args: ['--automation'] } })
    .build();
  return {
    driver,
    started,
    async close() {
      await driver.quit().catch(() => undefined);
      service.kill();
    },
  };
}

/** When the page set the mark `name`, in milliseconds since `started`; waits for it. */
export async function markAfter(driver: WebDriver, name: string, started: number, ms = 60_000): Promise<number> {
  const at = await driver.wait(
    () => driver.executeScript<number | null>(`const m = performance.getEntriesByName('${name}')[0]; return m ? performance.timeOrigin + m.startTime : null`),
    ms,
    `the page never sets ${name}`,
  );
  return (at as number) - started;
}
