import { motion } from 'motion/react';
import { useEffect, useState } from 'react';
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
      <motion.img
        key={realm.id}
        src={realmPicture(realm.image)}
        alt=""
        className="absolute inset-0 h-full w-full object-cover"
        initial={{ opacity: 0, scale: 1.04 }}
        animate={{ opacity: showRemote ? 0 : 1, scale: 1 }}
        transition={{ duration: 0.6 }}
      />
      {showRemote && (
        <motion.img
          key={remote}
          src={remote}
          alt=""
          className="absolute inset-0 h-full w-full object-cover"
          initial={{ opacity: 0, scale: 1.03 }}
          animate={{ opacity: 1, scale: 1 }}
          transition={{ duration: 0.9 }}
        />
      )}
      <div className="absolute inset-0 bg-gradient-to-r from-night via-night/60 to-transparent" />
      <div className="absolute inset-0 bg-gradient-to-t from-night via-night/30 to-transparent" />
    </div>
  );
}
