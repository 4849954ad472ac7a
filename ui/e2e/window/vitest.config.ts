import { defineConfig } from 'vitest/config';

// The end-to-end run: the launcher's real window, driven through WebKitWebDriver, against the
// demo service. One session walks through a player's first start, so its steps run in order. A
// step waits for what it needs with limits that a busy two-core machine meets, several per step.
export default defineConfig({
  cacheDir: '../../node_modules/.vite/window',
  test: {
    root: import.meta.dirname,
    include: ['**/*.window.ts'],
    environment: 'node',
    testTimeout: 300_000,
    hookTimeout: 300_000,
    fileParallelism: false,
  },
});
