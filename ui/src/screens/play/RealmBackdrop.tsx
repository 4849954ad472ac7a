import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import type { RealmDef } from '../../api/types';
import { realmPicture } from '../../components/realms';
import { serviceOrigin } from '../../shell/bridge';
import { remoteBackground } from './backdrop';

/** The realm's own picture at once; a remote one fades in over it once it has loaded. */
export function RealmBackdrop({ realm }: { realm: RealmDef }) {
  const remote = remoteBackground(realm, serviceOrigin());
  const [loaded, setLoaded] = useState<string | null>(null);

  useEffect(() => {
    if (!remote) return;
    const image = new Image();
    image.onload = () => setLoaded(remote);
    image.src = remote;
    return () => {
      image.onload = null;
    };
  }, [remote]);

  const showRemote = loaded !== null && loaded === remote;
  return (
    <div className="pointer-events-none absolute inset-0 overflow-hidden" aria-hidden>
      <Picture
        key={realm.id}
        src={realmPicture(realm.image)}
        scale={1.04}
        ms={600}
        className="transition-opacity duration-600"
        style={{ opacity: showRemote ? 0 : 1 }}
      />
      {showRemote && <Picture key={remote} src={remote} scale={1.03} ms={900} />}
      <div className="absolute inset-0 bg-gradient-to-r from-night via-night/60 to-transparent" />
      <div className="absolute inset-0 bg-gradient-to-t from-night via-night/30 to-transparent" />
    </div>
  );
}

/** A picture that fades in from slightly larger when it appears: plain Web Animations, so the play
 * screen needs no animation library. */
function Picture({ src, scale, ms, className = '', style }: { src: string; scale: number; ms: number; className?: string; style?: CSSProperties }) {
  const ref = useRef<HTMLImageElement>(null);
  useLayoutEffect(() => {
    ref.current?.animate?.([{ opacity: 0, transform: `scale(${scale})` }, { opacity: 1, transform: 'none' }], {
      duration: ms,
      easing: 'ease-out',
    });
  }, [scale, ms]);
  return <img ref={ref} src={src} alt="" className={`absolute inset-0 h-full w-full object-cover ${className}`} style={style} />;
}
