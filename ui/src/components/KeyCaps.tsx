/** A key combination as key caps, one per "+"-separated part. */
export function KeyCaps({ combination }: { combination: string }) {
  return (
    <span className="flex flex-wrap gap-1">
      {combination
        .split('+')
        .filter(Boolean)
        .map((part, i) => (
          <kbd key={i} className="rounded border border-white/20 border-b-2 bg-white/5 px-1.5 py-px font-mono text-[11px] text-slate-100">
            {part}
          </kbd>
        ))}
    </span>
  );
}
