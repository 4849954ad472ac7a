import type { PendingItem, ProgressEvent } from '../../api/types';
import type { MessageArgs } from '../../i18n/format';

export type StatusCase = 'progress' | 'checking' | 'paused' | 'error' | 'running' | 'offline' | 'pending' | 'ready';

export interface StatusInputs {
  busy: boolean;
  progress: ProgressEvent | null;
  paused: boolean;
  error: string | null;
  running: boolean;
  online: boolean;
  pending: PendingItem[];
}

/** Which sentence the status line says: the first case that applies. */
export function statusCase(s: StatusInputs): StatusCase {
  if (s.busy) return s.progress && s.progress.step !== 'done' ? 'progress' : 'checking';
  if (s.paused) return 'paused';
  if (s.error !== null) return 'error';
  if (s.running) return 'running';
  if (!s.online) return 'offline';
  if (s.pending.length > 0) return 'pending';
  return 'ready';
}

/** The text of a step or pending item; a progress event brings no version, so {to} is empty. */
export function stepText(t: (key: string, args?: MessageArgs) => string, kind: string, name: string, to?: string | null) {
  return t(`step.${kind}`, { name, to: to ?? '' });
}

/** Only downloads can be paused. */
export const pausableSteps = new Set(['patch', 'emberlith']);

const unitFormats = new Map<string, Intl.NumberFormat>();
function unit(language: string, which: 'minute' | 'second', n: number): string {
  const id = `${language}/${which}`;
  let format = unitFormats.get(id);
  if (!format) {
    format = new Intl.NumberFormat(language, { style: 'unit', unit: which, unitDisplay: 'narrow' });
    unitFormats.set(id, format);
  }
  return format.format(n);
}

/** Time left, in whole seconds (at least one), as minutes and seconds from one minute on. */
export function timeLeft(seconds: number, language: string): string {
  const n = Math.max(1, Math.round(seconds));
  return n >= 60 ? `${unit(language, 'minute', Math.floor(n / 60))} ${unit(language, 'second', n % 60)}` : unit(language, 'second', n);
}

/** Play starts nothing while a run is under way or the game runs: a second game could start. */
export const playEnabled = (s: { busy: boolean; running: boolean }): boolean => !s.busy && !s.running;

/** After a failed run, Retry runs the update again without starting the game; with no failure it
 * reads the status again. */
export const retryAction = (error: string | null): 'update' | 'refresh' => (error !== null ? 'update' : 'refresh');

/** The graphics pill stands aside while a run shows its progress, and on a Mac. */
export const graphicsPillShown = (s: { busy: boolean; mac: boolean }): boolean => !s.busy && !s.mac;

/** How far a step has come, for the compact line: a percentage for the setup, bytes for the
 * others, nothing while the total is unknown. */
export function progressAmount(p: ProgressEvent, bytes: (n: number) => string): string | null {
  if (p.total <= 0) {
    return null;
  }
  return p.step === 'setup' ? `${Math.round((p.done / p.total) * 100)} %` : `${bytes(p.done)} / ${bytes(p.total)}`;
}
