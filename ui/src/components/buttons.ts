// The look of the page's plain buttons, shared by the screens and dialogs.
const buttonShape =
  'flex items-center gap-2 rounded-md border px-3 py-1.5 text-sm outline-none ' +
  'focus-visible:ring-2 focus-visible:ring-gold/60 disabled:opacity-40';

export const buttonClass = `${buttonShape} border-white/15 text-slate-200 enabled:hover:border-gold/50`;

export const dangerButtonClass = `${buttonShape} border-red-500/40 text-red-300 enabled:hover:border-red-400`;

export const quietButtonClass =
  'rounded-md px-4 py-2 text-sm text-slate-300 hover:bg-white/10 focus-visible:ring-2 focus-visible:ring-gold/60 focus-visible:outline-none';
