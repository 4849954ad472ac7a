import type { ReactNode } from 'react';

/** A settings section: a heading, an optional line, and its rows. */
export function Section({ title, hint, children }: { title: string; hint?: string; children: ReactNode }) {
  return (
    <section className="glass flex flex-col gap-1 rounded-xl p-5" aria-label={title}>
      <h2 className="font-heading text-lg text-gold-light">{title}</h2>
      {hint && <p className="text-xs text-slate-400">{hint}</p>}
      <div className="mt-2 flex flex-col divide-y divide-white/5">{children}</div>
    </section>
  );
}

/** One row: its label and line on the left, its control on the right. */
export function Row({ label, hint, children }: { label: ReactNode; hint?: ReactNode; children?: ReactNode }) {
  return (
    <div className="flex items-center gap-4 py-3">
      <div className="min-w-0 flex-1">
        <div className="text-sm text-slate-100">{label}</div>
        {hint && <div className="text-xs text-slate-400">{hint}</div>}
      </div>
      {children && <div className="flex shrink-0 items-center gap-2">{children}</div>}
    </div>
  );
}

export const fieldClass =
  'rounded-md border border-white/15 bg-night/70 px-3 py-1.5 text-sm text-slate-100 outline-none ' +
  'focus-visible:border-gold/70 focus-visible:ring-2 focus-visible:ring-gold/40';
