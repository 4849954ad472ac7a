// What ends a window test's launcher ends everything it started, whatever fails on the way.
import { readFile } from 'node:fs/promises';
import { describe, expect, it } from 'vitest';
import { cleanUp, signal } from './launcher';

describe('the clean-up of a window test', () => {
  it('runs every step when one fails, then fails with the first failure', async () => {
    const ran: string[] = [];
    const step = (name: string, fails = false) => async () => {
      ran.push(name);
      if (fails) throw new Error(`${name} failed`);
    };
    await expect(cleanUp([step('driver'), step('launcher', true), step('service', true), step('folder')])).rejects.toThrow(
      'launcher failed',
    );
    expect(ran).toEqual(['driver', 'launcher', 'service', 'folder']);
  });

  it('takes a process that ended after it was listed as ended', async () => {
    // A PID above the kernel's largest: no process has it, whereas an ended child's may already
    // belong to another.
    const none = Number(await readFile('/proc/sys/kernel/pid_max', 'utf8')) + 1;
    expect(() => signal(none, 'SIGKILL')).not.toThrow();
  });
});
