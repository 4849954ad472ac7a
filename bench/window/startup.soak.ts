// Start-up side by side, in alternating rounds of one run, each program started by WebKitWebDriver
// in the same way:
// - the launcher on the demo service with a ready game folder and French chosen: when its page's
//   script begins ('first-script'), when the play screen is drawn with its status ('play-drawn'),
//   and at rest the PSS of its web process and of its whole process tree;
// - the floor: a bare WebKitGTK window with WebKit's defaults showing a trivial page
//   (bench/shell/bare_webkit);
// - the page's own bundle in the launcher's shell with nothing behind it (bench/shell/bare_engine):
//   its script and footprint, without the launcher's back end (its play screen never gets a status).
// Each is at rest after 5 s idle, a full collection of its page's garbage (all three load the tests'
// web-process extension when driven) and 1 s more: the same reading for each, whatever point of
// its own collection cycle a page happened to be at.
//
//   cmake --build build --target bench_startup        (VL_STARTUP_ROUNDS=N, default 5)
import { mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startLauncher } from '../../ui/e2e/window/launcher';
import { markAfter, settled, startProgram, type Footprint } from '../../ui/e2e/window/tour';

const rounds = Number(process.env.VL_STARTUP_ROUNDS ?? 5);

interface Round {
  script: number;
  drawn?: number;
  memory: Footprint;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function launcher(): Promise<Round> {
  const l = await startLauncher((game) => ({ gameDir: game, language: 'fr' }));
  try {
    const script = await markAfter(l.driver, 'first-script', l.started);
    const drawn = await markAfter(l.driver, 'play-drawn', l.started);
    return { script, drawn, memory: await settled(l) };
  } finally {
    await l.close();
  }
}

async function bare(binary: string, browserName: string, drawnMark?: string): Promise<Round> {
  const p = await startProgram(binary, browserName);
  try {
    const script = await markAfter(p.driver, 'first-script', p.started);
    const drawn = drawnMark ? await markAfter(p.driver, drawnMark, p.started) : undefined;
    return { script, drawn, memory: await settled(p, 5_000, binary.slice(binary.lastIndexOf('/') + 1)) };
  } finally {
    await p.close();
  }
}

it(`starts close to a bare WebKitGTK window, ${rounds} rounds`, async () => {
  const columns = {
    launcher: [] as Round[],
    'bare window, trivial page': [] as Round[],
    'bare shell, page bundle': [] as Round[],
  };
  // Every program of the run shares one shader cache, as a player's starts share theirs: the first
  // round pays for filling it.
  process.env.MESA_SHADER_CACHE_DIR = await mkdtemp(join(tmpdir(), 'vl-shader-cache-'));
  const reference = process.env.VL_BARE_WEBKIT!;
  const bundle = process.env.VL_BARE_ENGINE!;
  for (let i = 0; i < rounds; ++i) {
    const row = (name: string, r: Round) =>
      console.log(
        `round ${i + 1} ${name.padEnd(26)} first script ${r.script.toFixed(0).padStart(5)} ms  drawn ${(r.drawn?.toFixed(0) ?? '-').padStart(5)} ms  ` +
          `web PSS ${r.memory.web.toFixed(1).padStart(6)} MiB  tree PSS ${r.memory.tree.toFixed(1).padStart(6)} MiB`,
      );
    const a = await launcher();
    row('launcher', a);
    columns.launcher.push(a);
    const b = await bare(reference, 'bare_webkit', 'play-drawn');
    row('bare window, trivial page', b);
    columns['bare window, trivial page'].push(b);
    // The shell names itself as the launcher does.
    const c = await bare(bundle, 'veskaroth-launcher');
    row('bare shell, page bundle', c);
    columns['bare shell, page bundle'].push(c);
  }
  const m = Object.fromEntries(
    Object.entries(columns).map(([name, rs]) => [
      name,
      {
        script: median(rs.map((r) => r.script)),
        drawn: rs[0].drawn === undefined ? NaN : median(rs.map((r) => r.drawn!)),
        web: median(rs.map((r) => r.memory.web)),
        tree: median(rs.map((r) => r.memory.tree)),
      },
    ]),
  );
  console.log(`\nmedians of ${rounds} rounds             first script   drawn     web PSS    tree PSS`);
  for (const [name, v] of Object.entries(m)) {
    console.log(`  ${name.padEnd(30)} ${v.script.toFixed(0).padStart(7)} ms ${Number.isNaN(v.drawn) ? '      -' : `${v.drawn.toFixed(0).padStart(7)} ms`} ${v.web.toFixed(1).padStart(7)} MiB ${v.tree.toFixed(1).padStart(7)} MiB`);
  }
  const l = m.launcher;
  const floor = m['bare window, trivial page'];
  console.log(`  launcher / bare window: first script ${(l.script / floor.script).toFixed(2)}, play drawn / bare first script ${(l.drawn / floor.script).toFixed(2)}, ` +
    `web PSS ${(l.web / floor.web).toFixed(2)}, tree PSS ${(l.tree / floor.tree).toFixed(2)}`);
});
