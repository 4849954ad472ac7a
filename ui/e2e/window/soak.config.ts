import { resolve } from 'node:path';
import { defineConfig } from 'vitest/config';

// The soak of bench/window/: the real window driven for a long while; a benchmark, never a test.
export default defineConfig({
  cacheDir: '../../node_modules/.vite/soak',
  test: {
    root: resolve(import.meta.dirname, '../../../bench/window'),
    include: ['**/*.soak.ts'],
    environment: 'node',
    globals: true,
    testTimeout: 3_600_000,
    hookTimeout: 120_000,
    reporters: ['verbose'],
  },
});
