// The soak: the launcher's real window, driven as a player would, through N tours of every screen
// and N round trips between the play screen and each other one. It prints the web process's and
// the whole process tree's PSS after the first tour and after the last, and the growth per trip.
//
//   cmake --build build --target bench_soak        (VL_SOAK_TOURS=N, default 50)
import { startLauncher } from '../../ui/e2e/window/launcher';
import { open, passAssistant, railScreens, settled, type Footprint } from '../../ui/e2e/window/tour';

const tours = Number(process.env.VL_SOAK_TOURS ?? 50);
const mib = (f: Footprint) => `web ${f.web.toFixed(1).padStart(7)} MiB   tree ${f.tree.toFixed(1).padStart(7)} MiB`;

it(`stays flat over ${tours} tours`, async () => {
  const l = await startLauncher();
  try {
    await passAssistant(l);
    const start = await settled(l);
    console.log(`at start                  ${mib(start)}`);
    const tour = async () => {
      for (const screen of [...railScreens.slice(1), 'play' as const]) await open(l, screen);
    };
    await tour();
    const first = await settled(l);
    console.log(`after the first tour      ${mib(first)}`);
    for (let i = 1; i < tours; ++i) {
      await tour();
      if ((i + 1) % 10 === 0 && i + 1 < tours) console.log(`after ${String(i + 1).padEnd(4)} tours          ${mib(await settled(l, 2_000))}`);
    }
    const last = await settled(l);
    console.log(`after ${String(tours).padEnd(4)} tours          ${mib(last)}`);
    const growth = ((last.web - first.web) / first.web) * 100;
    console.log(`web process growth after the first tour: ${(last.web - first.web).toFixed(1)} MiB (${growth.toFixed(1)} %), ` +
      `${((last.web - first.web) / Math.max(1, tours - 1)).toFixed(2)} MiB a tour`);
    for (const screen of railScreens.slice(1)) {
      const before = await settled(l, 2_000);
      for (let i = 0; i < tours; ++i) {
        await open(l, screen);
        await open(l, 'play');
      }
      const after = await settled(l);
      console.log(`play <-> ${screen.padEnd(9)} ${tours} trips: web ${(((after.web - before.web) * 1024) / tours).toFixed(0).padStart(6)} KiB a trip, ` +
        `tree ${(((after.tree - before.tree) * 1024) / tours).toFixed(0).padStart(6)} KiB a trip`);
    }
  } finally {
    await l.close();
  }
});
