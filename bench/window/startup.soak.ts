// Start-up side by side, in alternating rounds of one run, each program started by WebKitWebDriver
// in the same way:
// - the launcher on the demo service with French chosen and a game folder that is current (the
//   run's first start brought it up to date; every round starts again in it, as a player's next
//   start would), or, with VL_STARTUP_FOLDER=update-pending, in a new demo folder each round, so
//   that the launcher downloads and checks the demo's update right after its first status;
// - the floor: a bare WebKitGTK window painting as the launcher does, on the processor, showing a
//   trivial page (bench/shell/bare_webkit);
// - the page's own bundle in the launcher's shell with nothing behind it (bench/shell/bare_engine):
//   its script and footprint, without the launcher's back end (its play screen never gets a status).
// Each round reads, in milliseconds after the driver was asked for the program: when the page's
// script began ('first-script'), its first status call was sent and answered, the French texts
// arrived ('language-ready'), the play screen's first frame began and the frame after it began
// ('play-drawn': the play screen is drawn); and the longest trip of a call before that, from the page
// to the shell and back (the shell acknowledges a call as soon as it has taken it). The calls and
// frames come from the benchmark's web-process extension (timeline.cpp), loaded with the tests' one.
// At rest, the same for each program: 5 s idle, a full collection of its page's garbage and 1 s
// more, then the PSS of the web process and of the whole process tree; for the launcher then a
// command's whole trip (sent, answered, the answer handed to the page), first after 20 s of quiet,
// then 20 in a row.
//
//   cmake --build build --target bench_startup
//   VL_STARTUP_ROUNDS=N           rounds (5)
//   VL_STARTUP_FOLDER=update-pending
//   VL_STARTUP_BUILD=/other/build the launcher and demo service of that build folder, measured by
//                                 this tree's benchmark beside this tree's bare windows
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { WebDriver } from 'selenium-webdriver';
import { startLauncher, waitUntil } from '../../ui/e2e/window/launcher';
import { markAfter, settled, startProgram, type Footprint } from '../../ui/e2e/window/tour';

const rounds = Number(process.env.VL_STARTUP_ROUNDS ?? 5);
const updatePending = process.env.VL_STARTUP_FOLDER === 'update-pending';
const build = process.env.VL_STARTUP_BUILD;
if (build) {
  process.env.VL_LAUNCHER = join(build, 'app/shell/veskaroth-launcher');
  process.env.VL_DEMO_SERVICE = join(build, 'service/veskaroth-demo-service');
}
const language = 'fr';
const prefs = (game: string) => ({ gameDir: game, language });

interface Call {
  name: string;
  sent: number;
  acked?: number;
  answered?: number;
}

/** What a round reads of one program; times in ms after the driver was asked for it. */
interface Round {
  script: number;
  statusSent?: number;
  statusAnswered?: number;
  language?: number;
  frame?: number;
  drawn?: number;
  trip?: { ms: number; name: string };
  memory: Footprint;
  rest?: { quiet: number; median: number; max: number };
}

const median = (values: number[]) =>
  values.length === 0 ? undefined : [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** The page's calls and frames, and when the texts of the round's language arrived, as times since
 * the epoch. */
async function timeline(driver: WebDriver) {
  return driver.executeScript<{ texts?: number; calls: Call[]; frames: number[] }>(`
    const texts = performance.getEntriesByName('language-ready').find((m) => m.detail === '${language}');
    const t = window.__vlTimeline;
    if (!t) throw new Error("the page has no __vlTimeline: the benchmark's web-process extension is not loaded (VL_WEB_EXTENSIONS)");
    return { texts: texts && performance.timeOrigin + texts.startTime, calls: t.calls, frames: t.frames };`);
}

/** The round's readings up to the page drawn, `started` being when the driver was asked for it. */
async function start(driver: WebDriver, started: number): Promise<Omit<Round, 'memory'>> {
  const script = await markAfter(driver, 'first-script', started);
  const drawnAt = started + (await markAfter(driver, 'play-drawn', started));
  const { texts, calls, frames } = await timeline(driver);
  const since = (at?: number | null) => (at == null ? undefined : at - started);
  // The frame in which 'play-drawn' was set is the second of the play screen's: the one before it
  // among the frames that ran animation callbacks is its first.
  const frame = frames.filter((f) => f < frames.filter((g) => g <= drawnAt).at(-1)!).at(-1);
  const status = calls.find((c) => c.name === 'status');
  const trips = calls.filter((c) => c.sent <= drawnAt && c.acked !== undefined);
  const longest = trips.reduce<Call | undefined>((a, c) => (!a || c.acked! - c.sent > a.acked! - a.sent ? c : a), undefined);
  return {
    script,
    statusSent: since(status?.sent),
    statusAnswered: since(status?.answered),
    language: since(texts),
    frame: since(frame),
    drawn: drawnAt - started,
    trip: longest && { ms: longest.acked! - longest.sent, name: longest.name },
  };
}

/** A command's whole trip at rest: the first after 20 s of quiet, then the median and longest of
 * 20 in a row. The command is one the launcher does not have, answered at once on its main thread. */
async function restTrips(driver: WebDriver) {
  await new Promise((resolve) => setTimeout(resolve, 20_000));
  const trips = await driver.executeAsyncScript<number[]>(`const done = arguments[0];
    (async () => {
      const trips = [];
      for (let i = 0; i < 21; ++i) {
        const sent = performance.now();
        await window.veskaroth.invoke('bench_trip').catch(() => undefined);
        trips.push(performance.now() - sent);
      }
      return trips;
    })().then(done);`);
  return { quiet: trips[0], median: median(trips.slice(1))!, max: Math.max(...trips.slice(1)) };
}

/** Brings a new demo folder's game up to date with the launcher measured, and gives the folder. */
async function currentFolder(): Promise<string> {
  const folder = await mkdtemp(join(tmpdir(), 'vl-startup-'));
  try {
    const l = await startLauncher(prefs, folder);
    try {
      // The page's first status finds the update pending, and the page runs it at once.
      await markAfter(l.driver, 'play-drawn', l.started);
      await waitUntil(
        'the first update to end',
        async () =>
          (await l.driver.executeAsyncScript(`const done = arguments[0];
            window.veskaroth.invoke('status', { refresh: false }).then((s) => done(s.pending.length), () => done(-1))`)) === 0,
        600_000,
      );
    } finally {
      await l.close();
    }
    return folder;
  } catch (e) {
    await rm(folder, { recursive: true, force: true });
    throw e;
  }
}

async function launcher(folder?: string): Promise<Round> {
  const l = await startLauncher(folder ? undefined : prefs, folder);
  try {
    const round = await start(l.driver, l.started);
    const memory = await settled(l);
    return { ...round, memory, rest: await restTrips(l.driver) };
  } finally {
    await l.close();
  }
}

async function bare(binary: string, browserName: string, drawn: boolean): Promise<Round> {
  const p = await startProgram(binary, browserName);
  try {
    const round = drawn ? await start(p.driver, p.started) : { script: await markAfter(p.driver, 'first-script', p.started) };
    return { ...round, memory: await settled(p, 5_000, binary.slice(binary.lastIndexOf('/') + 1)) };
  } finally {
    await p.close();
  }
}

const ms = (v?: number) => (v === undefined ? '-' : v.toFixed(0)).padStart(5);

function row(name: string, r: Round) {
  const parts = [`first script ${ms(r.script)}`];
  if (r.drawn !== undefined) {
    if (r.statusSent !== undefined) parts.push(`status ${ms(r.statusSent)} -> ${ms(r.statusAnswered)}`, `language ${ms(r.language)}`);
    parts.push(`first frame ${ms(r.frame)}`, `drawn ${ms(r.drawn)}`);
    if (r.trip) parts.push(`longest trip ${ms(r.trip.ms)} (${r.trip.name})`);
  }
  parts.push(`web PSS ${r.memory.web.toFixed(1).padStart(6)} MiB`, `tree PSS ${r.memory.tree.toFixed(1).padStart(6)} MiB`);
  if (r.rest) parts.push(`trip at rest ${r.rest.quiet.toFixed(0)} after quiet, ${r.rest.median.toFixed(0)} (max ${r.rest.max.toFixed(0)}) in a row`);
  return `${name.padEnd(26)} ${parts.join('  ')}`;
}

it(`starts close to a bare WebKitGTK window, ${rounds} rounds`, async () => {
  const launcherName = `launcher${build ? ` of ${build}` : ''}${updatePending ? ', update pending' : ''}`;
  const columns: Record<string, Round[]> = { [launcherName]: [], 'bare window, trivial page': [], 'bare shell, page bundle': [] };
  // Every program of the run shares one shader cache, as a player's starts share theirs: the run's
  // first start pays for filling it (the one that brings the folder up to date, when there is one).
  const shaders = await mkdtemp(join(tmpdir(), 'vl-shader-cache-'));
  process.env.MESA_SHADER_CACHE_DIR = shaders;
  let folder: string | undefined;
  try {
    folder = updatePending ? undefined : await currentFolder();
    for (let i = 0; i < rounds; ++i) {
      const programs: [string, () => Promise<Round>][] = [
        [launcherName, () => launcher(folder)],
        ['bare window, trivial page', () => bare(process.env.VL_BARE_WEBKIT!, 'bare_webkit', true)],
        // The shell names itself as the launcher does.
        ['bare shell, page bundle', () => bare(process.env.VL_BARE_ENGINE!, 'veskaroth-launcher', false)],
      ];
      for (const [name, run] of programs) {
        const r = await run();
        console.log(`round ${i + 1} ${row(name, r)}`);
        columns[name].push(r);
      }
    }
  } finally {
    for (const made of [folder, shaders]) if (made) await rm(made, { recursive: true, force: true });
  }

  const of = (rs: Round[], pick: (r: Round) => number | undefined) =>
    median(rs.map(pick).filter((v): v is number => v !== undefined));
  const medians = Object.fromEntries(
    Object.entries(columns).map(([name, rs]): [string, Round] => [
      name,
      {
        script: of(rs, (r) => r.script)!,
        statusSent: of(rs, (r) => r.statusSent),
        statusAnswered: of(rs, (r) => r.statusAnswered),
        language: of(rs, (r) => r.language),
        frame: of(rs, (r) => r.frame),
        drawn: of(rs, (r) => r.drawn),
        trip: rs[0].trip && { ms: of(rs, (r) => r.trip?.ms)!, name: 'median of the rounds' },
        memory: { web: of(rs, (r) => r.memory.web)!, tree: of(rs, (r) => r.memory.tree)! },
        rest: rs[0].rest && { quiet: of(rs, (r) => r.rest?.quiet)!, median: of(rs, (r) => r.rest?.median)!, max: of(rs, (r) => r.rest?.max)! },
      },
    ]),
  );
  console.log(`\nmedians of ${rounds} rounds`);
  for (const [name, m] of Object.entries(medians)) console.log(`  ${row(name, m)}`);
  const l = medians[launcherName];
  const floor = medians['bare window, trivial page'];
  const ratio = (a?: number, b?: number) => (a === undefined || b === undefined ? '-' : (a / b).toFixed(2));
  console.log(
    `  launcher / bare window: play drawn ${ratio(l.drawn, floor.drawn)} (goal at most 1.3), first script ${ratio(l.script, floor.script)} (1.1), ` +
      `web PSS ${ratio(l.memory.web, floor.memory.web)} (1.2), tree PSS ${ratio(l.memory.tree, floor.memory.tree)}`,
  );
});
