// Changing what the fake bridge answers in the middle of a test.
import type { FakeReply } from '../src/shell/fake';
import type { OpenPage } from './harness';

/** From now on, `cmd` is answered with `reply`. */
export const answer = (p: OpenPage, cmd: string, reply: FakeReply | FakeReply[]) =>
  p.page.evaluate(
    ([c, r]) => (window as unknown as { __fake: { reply(c: string, r: FakeReply | FakeReply[]): void } }).__fake.reply(c, r),
    [cmd, reply] as const,
  );
