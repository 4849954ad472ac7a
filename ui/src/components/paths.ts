/** A path cut in two for showing it cut in the middle: the last folder stays whole, the part before
 * it gives way. */
export function splitPath(path: string): { head: string; tail: string } {
  const end = path.endsWith('/') ? path.length - 1 : path.length;
  const cut = end > 0 ? path.lastIndexOf('/', end - 1) + 1 : 0;
  return { head: path.slice(0, cut), tail: path.slice(cut) };
}
