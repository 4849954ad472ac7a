/** The realm a post is about, as a small chip: ice blue for Glaswynde, gold for the others. */
export function RealmChip({ realm }: { realm: string | null | undefined }) {
  if (!realm) {
    return null;
  }
  const ice = realm === 'glaswynde';
  return (
    <span
      className={`shrink-0 rounded-full border px-1.5 py-px text-[10px] font-semibold tracking-wider ${
        ice ? 'border-ice/40 bg-ice/10 text-ice' : 'border-gold/40 bg-gold/10 text-gold-light'
      }`}
    >
      {realm.toUpperCase()}
    </span>
  );
}
