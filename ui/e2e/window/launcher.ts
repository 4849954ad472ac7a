// The launcher itself in its real window, driven by WebKitWebDriver against the demo service: a
// demo game folder, a stand-in for Wine that records how it was started, and the page's console
// collected from the launcher's output so that any error it logs fails the run.
import { spawn, type ChildProcess } from 'node:child_process';
import { chmod, copyFile, mkdir, mkdtemp, readdir, readFile, readlink, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Builder, By, until, type WebDriver, type WebElement } from 'selenium-webdriver';
import { readPng, torn } from './png';

const need = (name: string) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};

export const shotDir = need('VL_SCREENSHOT_DIR');
export const sizes = [
  [1180, 720],
  [1000, 640],
] as const;

export async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as { port: number };
      server.close(() => resolve(port));
    });
  });
}

// What a step waits for ends the wait as soon as it is there; the limits are those that a busy
// two-core machine meets, where the demo service's first start alone can take tens of seconds.
export const patience = 60_000;

/** Resolves once `ready` is true, polling every 50 ms; fails after `ms`. */
export async function waitUntil(what: string, ready: () => Promise<boolean>, ms = patience) {
  const end = Date.now() + ms;
  while (!(await ready())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** Resolves once the WebKitWebDriver started as `driver` answers on `port`; fails if it ends,
 * with `output()`. */
export async function driverReady(driver: ChildProcess, port: number, output: () => string) {
  await waitUntil('WebKitWebDriver', async () => {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver ended:\n${output()}`);
    return fetch(`http://127.0.0.1:${port}/status`).then(
      (r) => r.ok,
      () => false,
    );
  });
}

/** Collects a child's output lines, and the page console's errors among them. */
function collect(child: ChildProcess, lines: string[]) {
  for (const stream of [child.stdout, child.stderr]) {
    let rest = '';
    stream?.setEncoding('utf8');
    stream?.on('data', (chunk: string) => {
      const parts = (rest + chunk).split('\n');
      rest = parts.pop() ?? '';
      lines.push(...parts);
    });
  }
}

/** Ends `child` (a signal, then a kill after 5 s) and resolves once it has ended. */
async function end(child: ChildProcess) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((resolve) => child.once('exit', resolve));
  child.kill();
  const timer = setTimeout(() => child.kill('SIGKILL'), 5_000);
  await ended;
  clearTimeout(timer);
}

/** Signals the process `pid`; one that has ended meanwhile is no failure. */
export function signal(pid: number, name: NodeJS.Signals) {
  try {
    process.kill(pid, name);
  } catch (e) {
    if ((e as NodeJS.ErrnoException).code !== 'ESRCH') throw e;
  }
}

/** Ends every process running `program` with `name` and waits until none is left. */
async function endAll(program: string, name: NodeJS.Signals, ms?: number) {
  for (const { pid } of await processesOf(program)) signal(pid, name);
  await waitUntil(`every ${program} to end`, async () => (await processesOf(program)).length === 0, ms);
}

/** Runs every step, each whatever the ones before did, then fails with the first failure. */
export async function cleanUp(steps: (() => Promise<unknown>)[]) {
  const failures: unknown[] = [];
  for (const step of steps) {
    await step().catch((e: unknown) => failures.push(e));
  }
  if (failures.length > 0) throw failures[0];
}

/** The processes running `program`, and whether each runs the file now at that path. */
async function processesOf(program: string): Promise<{ pid: number; current: boolean }[]> {
  const found = [];
  for (const entry of await readdir('/proc')) {
    const exe = await readlink(`/proc/${entry}/exe`).catch(() => '');
    if (exe === program || exe === `${program} (deleted)`) found.push({ pid: Number(entry), current: exe === program });
  }
  return found;
}
// Screens opened before stay in the page, hidden: what they hold is never the element meant.
// Nor is what the screen left holds while it fades out (inert).
const shownOnly = 'not(ancestor-or-self::*[@hidden or @inert])';

const quoted = (text: string) => (text.includes("'") ? `"${text}"` : `'${text}'`);

/** Where `control` looks: a `role` element of the shown screen named `name` by its whole text,
 * its accessible label or the whole text of a part of it. */
export function controlXPath(role: string, name: string): string {
  const n = quoted(name);
  return `//${role}[(normalize-space(.)=${n} or @aria-label=${n} or .//*[normalize-space(text())=${n}]) and ${shownOnly}]`;
}

export interface Launcher {
  driver: WebDriver;
  /** When the driver was asked to start the launcher (milliseconds since the epoch). */
  started: number;
  /** The demo folder: the game under home/Games, the runner's log in runner.log. */
  root: string;
  game: string;
  /** The copy of the launcher that runs, which its self-update replaces. */
  program: string;
  /** The processes running the copy; `current` when a process runs the file now at its path. */
  processes(): Promise<{ pid: number; current: boolean }[]>;
  /** Ends the launcher and opens it again in a new session, as a player starting it would. */
  reopen(): Promise<void>;
  /** Everything the demo service, the driver and the launcher printed so far. */
  output(): string[];
  /** What went wrong on the page so far: console errors, pictures that did not load. */
  problems(): Promise<string[]>;
  /** A control by its whole text, its accessible label or the whole text of a part of it. */
  control(role: 'button' | 'a' | '*', name: string, ms?: number): Promise<WebElement>;
  click(name: string, ms?: number): Promise<void>;
  /** The assistant's entry for the game folder: a long path shows cut in the middle, whole in its
   * tooltip. */
  listedGame(): Promise<WebElement>;
  /** Waits for `text` anywhere in the page's visible text. */
  sees(text: string | RegExp, ms?: number): Promise<void>;
  /** Waits until nothing in the page matches `css`. */
  lacks(css: string, ms: number, why: string): Promise<void>;
  /** Types into the field labelled `label` (by its label's first words). */
  type(label: string, value: string): Promise<void>;
  /** Waits until the page shows what it will keep showing: its fonts, its fades and pop-ups ended,
   * its shown pictures decoded, then a frame drawn. */
  still(): Promise<void>;
  /** Photographs the window at both sizes, then returns to the first. */
  shot(name: string): Promise<void>;
  runnerLog(): Promise<string>;
  /** Ends the stand-in game, as a player quitting it would. */
  quitGame(): Promise<void>;
  close(): Promise<void>;
}

/** `prefs`, when given, is the launcher's prefs.json at its start (by default it starts as on a
 * first start). `folder`, when given, is the demo folder to start in, kept when the launcher ends:
 * started in again, the launcher finds its game, data and service as the one before left them. */
export async function startLauncher(prefs?: (game: string) => object, folder?: string): Promise<Launcher> {
  const launcher = need('VL_LAUNCHER');
  const service = need('VL_DEMO_SERVICE');
  await mkdir(shotDir, { recursive: true });
  const root = folder ?? (await mkdtemp(join(tmpdir(), 'vl-window-')));
  const game = join(root, 'home/Games/World of Warcraft 3.3.5a');
  await mkdir(join(root, 'bin'), { recursive: true });
  await mkdir(join(root, 'home/Games'), { recursive: true });
  // The launcher runs from a copy, so that its self-update never replaces the build's program.
  const program = join(root, 'launcher/veskaroth-launcher');
  await mkdir(join(root, 'launcher'), { recursive: true });
  await copyFile(launcher, program);
  await chmod(program, 0o755);

  // Wine's stand-in: "Play" runs it with the path of Wow.exe, which the watcher then finds in its
  // arguments. It stays until it is ended, as a game would.
  await writeFile(
    join(root, 'bin/wine'),
    `#!/bin/sh
printf '%s\\n' "$*" >> "${root}/runner.log"
case "$1" in *[Ww]ow.exe) ;; *) exit 0 ;; esac
echo $$ > "${root}/game.pid"
sleep 600 &
trap 'kill $!; exit 0' TERM
wait
`,
  );
  await chmod(join(root, 'bin/wine'), 0o755);

  const lines: string[] = [];
  const settings = join(root, 'settings.json');
  // The service writes it anew once it listens, on a port of its own.
  await rm(settings, { force: true });
  // A bandwidth that lets the progress be seen without making the run long.
  // The next version of the launcher, published on the test channel when the build has it.
  const next = process.env.VL_LAUNCHER_NEXT;
  const demo = spawn(
    service,
    ['--dir', join(root, 'service'), '--settings', settings, '--game', game, '--bandwidth', '16000000', ...(next ? ['--update-from', next] : [])],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  collect(demo, lines);
  let driverProcess: ChildProcess | undefined;
  // Set once the session is open: until then, ending it is skipped.
  let driver!: WebDriver;
  // Whatever the outcome, nothing this launcher started outlives it: the driver's session, the
  // stand-in game, the driver, the launcher's processes (a launcher whose driver went away stays
  // otherwise), the demo service and the demo folder, each even when a step before it failed.
  // A session that already ended and a game that never started are no failures.
  const stop = () =>
    cleanUp([
      async () => driver?.quit().catch(() => undefined),
      async () => {
        const pid = await gamePid();
        if (pid) signal(pid, 'SIGTERM');
      },
      async () => driverProcess && end(driverProcess),
      () => endAll(program, 'SIGKILL', 10_000),
      () => end(demo),
      async () => folder ?? rm(root, { recursive: true, force: true }),
    ]);
  const gamePid = async () => Number(await readFile(join(root, 'game.pid'), 'utf8').catch(() => ''));
  const quitGame = async () => {
    const pid = await gamePid();
    if (!pid) throw new Error('the game never started');
    process.kill(pid);
  };
  try {
    await waitUntil('the demo service', async () => {
      if (demo.exitCode !== null) throw new Error(`the demo service ended:\n${lines.join('\n')}`);
      return (await readFile(settings, 'utf8').catch(() => '')).length > 0;
    });
  } catch (e) {
    await stop();
    throw e;
  }

  if (prefs) {
    const data = join(root, 'data/example.veskaroth.launcher');
    await mkdir(data, { recursive: true });
    await writeFile(join(data, 'prefs.json'), JSON.stringify(prefs(game)));
  }
  const port = await freePort();
  const env = {
    ...process.env,
    VESKAROTH_SETTINGS: settings,
    HOME: join(root, 'home'),
    // Each launcher started here begins as on a first start, whatever ran before it.
    XDG_DATA_HOME: join(root, 'data'),
    XDG_CONFIG_HOME: join(root, 'config'),
    XDG_CACHE_HOME: join(root, 'cache'),
    PATH: `${join(root, 'bin')}:${process.env.PATH}`,
  };
  driverProcess = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  collect(driverProcess, lines);

  const openSession = async () => {
    const session = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: 'veskaroth-launcher',
        'webkitgtk:browserOptions': { binary: program, args: ['--automation'] },
      })
      .build();
    await session.wait(async () => (await session.getCurrentUrl()).startsWith('app://localhost/'), patience, 'the page never loads');
    return session;
  };
  let started = 0;
  try {
    await driverReady(driverProcess, port, () => lines.join('\n'));
    started = Date.now();
    driver = await openSession();
  } catch (e) {
    await stop();
    throw e;
  }

  const control = async (role: string, name: string, ms = patience) => {
    const element = await driver.wait(until.elementLocated(By.xpath(controlXPath(role, name))), ms, `no ${role} "${name}"`);
    await driver.wait(until.elementIsVisible(element), ms, `"${name}" is not shown`);
    await driver.wait(until.elementIsEnabled(element), ms, `"${name}" stays disabled`);
    return element;
  };

  const self: Launcher = {
    driver,
    started,
    root,
    game,
    program,
    processes: () => processesOf(program),
    async reopen() {
      // A restarted launcher has left the driver's session: end it by its process.
      await driver.quit().catch(() => undefined);
      await endAll(program, 'SIGTERM');
      driver = await openSession();
      self.driver = driver;
    },
    output: () => [...lines],
    async problems() {
      const broken: string[] = await driver.executeScript(
        'return [...document.images].filter((i) => i.complete && i.currentSrc && !i.naturalWidth).map((i) => "picture not shown: " + i.currentSrc)',
      );
      return [...lines.filter((l) => /^CONSOLE \S+ ERROR/.test(l)), ...broken];
    },
    control,
    async click(name, ms) {
      await (await control('*[self::button or self::a]', name, ms)).click();
    },
    listedGame: () => driver.wait(until.elementLocated(By.css(`[title="${game}"]`)), patience, 'the game folder is not listed'),
    async sees(text, ms = patience) {
      await driver.wait(
        async () => {
          const shown: string = await driver.executeScript('return document.body.innerText');
          return typeof text === 'string' ? shown.includes(text) : text.test(shown);
        },
        ms,
        `the page never shows ${String(text)}`,
      );
    },
    async lacks(css, ms, why) {
      // Asked inside the page in one step: the driver's own element search makes a handle for each
      // match and fails as stale when the page removes the match meanwhile, the very thing awaited.
      await driver.wait(async () => !(await driver.executeScript('return document.querySelector(arguments[0]) !== null', css)), ms, why);
    },
    async type(label, value) {
      const n = quoted(label);
      const xpath = `//input[@aria-label=${n}] | //label[starts-with(normalize-space(.), ${n})]//input`;
      const input = await driver.wait(until.elementLocated(By.xpath(xpath)), patience, `no field "${label}"`);
      await input.clear();
      await input.sendKeys(value);
    },
    async still() {
      // A picture shown anew, or at a new size, is decoded apart from the frame that first lays it
      // out: until then WebKit paints nothing in its place. Endless animations (spinners) never end.
      await driver.executeAsyncScript(`const done = arguments[0];
        const running = document.getAnimations().filter((a) => a.playState === 'running' && a.effect?.getTiming().iterations !== Infinity);
        const shown = [...document.images].filter((i) => i.complete && i.naturalWidth > 0 && i.getClientRects().length > 0);
        Promise.all([
          document.fonts.ready,
          ...running.map((a) => a.finished.catch(() => undefined)),
          ...shown.map((i) => i.decode().catch(() => undefined)),
        ]).then(() => requestAnimationFrame(() => requestAnimationFrame(() => done())));`);
    },
    async shot(name) {
      for (const [width, height] of [...sizes].reverse()) {
        await driver.manage().window().setRect({ width, height });
        // The page has drawn at the new size once its own layout has both of the window's sides and a
        // frame has gone by since: a shot before that shows black where the title bar goes and content
        // placed for the old size.
        await waitUntil(`the page laid out at ${width}x${height}`, () =>
          driver.executeScript(
            `const e = document.documentElement; return e.clientWidth === ${width} && e.clientHeight === ${height}`,
          ),
        );
        await self.still();
        // On a busy machine the window can show the page's new frame a little after the page drew it:
        // the shot is taken again, a frame later each time, until it shows the page as drawn.
        const file = `${name}-${width}x${height}.png`;
        const end = Date.now() + 10_000;
        for (;;) {
          const shot = Buffer.from(await driver.takeScreenshot(), 'base64');
          await writeFile(join(shotDir, file), shot);
          const why = torn(readPng(shot), await driver.executeScript('return document.documentElement.scrollWidth'));
          if (!why) break;
          if (Date.now() > end) throw new Error(`${file} is torn: ${why}`);
          await self.still();
        }
      }
    },
    runnerLog: () => readFile(join(root, 'runner.log'), 'utf8').catch(() => ''),
    quitGame,
    close: stop,
  };
  return self;
}
