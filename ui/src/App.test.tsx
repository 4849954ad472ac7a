import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { App } from './App';
import { installFakeBridge } from './testing';

// A screen that throws while drawing, as one did on a news document without pictures.
vi.mock('./screens/play/PlayScreen', () => ({
  PlayScreen: () => {
    throw new Error('a screen broke');
  },
}));

// The news screen is a chunk of its own: the first time, the test's module loader transforms it,
// which takes seconds on a busy machine. The wait ends as soon as it shows.
const chunkArrives = { timeout: 30_000 };

describe('a screen that fails to draw', () => {
  it('leaves the title bar and the rail, with words and a way back', { timeout: 60_000 }, async () => {
    installFakeBridge();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    render(<App />);
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('Unexpected error');
    expect(screen.getByText('VESKAROTH')).toBeTruthy();
    const rail = screen.getByRole('navigation');
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect((await screen.findByRole('alert')).textContent).toContain('Unexpected error');
    await act(async () => fireEvent.click(rail.querySelectorAll('button')[1]));
    await screen.findByRole('heading', { name: 'News' }, chunkArrives);
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
