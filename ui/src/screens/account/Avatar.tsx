import { allowedPicture } from '../../shell/bridge';
import { hideBroken } from '../../components/pictures';

/** The account's picture, or the name's first letter in a gold circle. */
export function Avatar({ url, name, size }: { url: string | undefined; name: string; size: number }) {
  const picture = allowedPicture(url);
  if (picture) {
    return <img onError={hideBroken} src={picture} alt="" className="shrink-0 rounded-full object-cover" style={{ width: size, height: size }} />;
  }
  return (
    <span
      aria-hidden
      className="flex shrink-0 items-center justify-center rounded-full bg-gold font-semibold text-night"
      style={{ width: size, height: size, fontSize: size * 0.5 }}
    >
      {name.slice(0, 1).toUpperCase()}
    </span>
  );
}
