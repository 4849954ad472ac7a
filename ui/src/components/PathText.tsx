import { splitPath } from './paths';

/** A folder path in a fixed-width font, cut in the middle when too long, whole as its tooltip. */
export function PathText({ path, className = '' }: { path: string; className?: string }) {
  const { head, tail } = splitPath(path);
  return (
    <span className={`flex min-w-0 font-mono ${className}`} title={path}>
      <span className="truncate">{head}</span>
      <span className="max-w-full shrink-0 truncate">{tail}</span>
    </span>
  );
}
