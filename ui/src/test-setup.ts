import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';

// Each test's page goes away with it: its listeners and timers too.
afterEach(cleanup);
