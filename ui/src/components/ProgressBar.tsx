/** A thin bar at `share` (0 to 1), or moving to and fro when `share` is null. */
export function ProgressBar({ share, label }: { share: number | null; label?: string }) {
  return (
    <div
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={share === null ? undefined : Math.round(share * 100)}
      className="relative h-1.5 w-full overflow-hidden rounded-full bg-white/10"
    >
      {share === null ? (
        <div className="absolute inset-y-0 w-1/3 animate-[indeterminate_1.2s_ease-in-out_infinite] rounded-full bg-gold" />
      ) : (
        <div
          className="h-full rounded-full bg-gradient-to-r from-gold-dark to-gold-light transition-[width]"
          style={{ width: `${Math.min(1, Math.max(0, share)) * 100}%` }}
        />
      )}
    </div>
  );
}
