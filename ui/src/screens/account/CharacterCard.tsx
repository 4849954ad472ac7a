import { ArrowUpRight, UserRound } from 'lucide-react';
import { useEffect, useState } from 'react';
import type { Character } from '../../api/types';
import { fromUnixSeconds, relativeTime } from '../../components/dates';
import { useI18n } from '../../i18n/I18nProvider';
import { allowedPicture } from '../../shell/bridge';
import { useLauncher } from '../../state/LauncherProvider';
import { useScreenVisit } from '../../state/visit';
import { classColour, realmName } from './links';
import { openUrl } from '../../components/links';
import { useSignIn } from './SignIn';
import { useAccount } from './useAccount';
import { hideBroken } from '../../components/pictures';

const cardClass =
  'glass flex w-full items-center gap-3 rounded-xl px-4 py-3 text-left outline-none focus-visible:ring-2 focus-visible:ring-gold/70';

/** The line under a character's name: race and class, and the guild when there is one. */
export function characterLine(c: Character, t: (key: string) => string): string {
  const line = `${t(`race.${c.race}`)} · ${t(`class.${c.cls}`)}`;
  return c.guild ? `${line} · <${c.guild}>` : line;
}

/** The current time, moved on every minute while the screen shows (and at once when it shows
 * again) so relative times stay true. */
function useMinuteClock(): Date {
  const { shown } = useScreenVisit();
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    if (!shown) {
      return;
    }
    setNow(new Date());
    const timer = setInterval(() => setNow(new Date()), 60_000);
    return () => clearInterval(timer);
  }, [shown]);
  return now;
}

function Played({ character }: { character: Character }) {
  const { t, language } = useI18n();
  const now = useMinuteClock();
  if (character.online) {
    return (
      <span className="flex items-center gap-1.5 text-emerald-300">
        <span className="h-2 w-2 rounded-full bg-emerald-400" aria-hidden />
        {t('character.online')}
      </span>
    );
  }
  const last = fromUnixSeconds(character.lastPlayed);
  return (
    <span className="truncate">
      {character.zone || '—'}
      {last && ` · ${relativeTime(last, now, language)}`}
    </span>
  );
}

/** The player's last character on a realm, or what stands in for it: a sign-in invitation when
 * signed out, nothing while the details load, a note when the realm has no character yet. */
export function CharacterCard({ realm }: { realm: string }) {
  const { t } = useI18n();
  const { status } = useLauncher();
  const { signedInAs, details } = useAccount();
  const signIn = useSignIn();

  if (!signedInAs) {
    return (
      <button type="button" onClick={signIn} className={`${cardClass} hover:border-gold/50`}>
        <UserRound size={28} className="shrink-0 text-gold" aria-hidden />
        <span className="min-w-0">
          <span className="block font-heading text-sm text-gold-light">{t('character.signInTitle')}</span>
          <span className="block text-xs text-slate-400">{t('character.signInText')}</span>
        </span>
      </button>
    );
  }
  if (!details) {
    return null;
  }
  const entry = details.realms?.[realm];
  const c = entry?.last;
  if (!c) {
    return (
      <div className={cardClass}>
        <UserRound size={28} className="shrink-0 text-slate-500" aria-hidden />
        <span className="text-sm text-slate-300">{t('character.none', { realm: realmName(status, realm) })}</span>
      </div>
    );
  }
  const race = allowedPicture(c.raceIcon);
  const cls = allowedPicture(c.classIcon);
  return (
    <button type="button" onClick={() => openUrl(c.armory)} className={`${cardClass} hover:border-gold/50`}>
      {race && (
        <span className="relative h-12 w-12 shrink-0">
          <img onError={hideBroken} src={race} alt="" className="h-12 w-12 rounded-lg border border-white/15 object-cover" />
          {cls && (
            <img
              onError={hideBroken}
              src={cls}
              alt=""
              className="absolute -right-1.5 -bottom-1.5 h-6 w-6 rounded-full border border-night object-cover"
            />
          )}
        </span>
      )}
      {!race && cls && (
        <img onError={hideBroken} src={cls} alt="" className="h-10 w-10 shrink-0 rounded-full border border-white/15 object-cover" />
      )}
      <span className="min-w-0 flex-1">
        <span className="flex items-baseline gap-2">
          <span className="truncate font-heading text-base" style={{ color: classColour(c.cls) }}>
            {c.name}
          </span>
          <span className="shrink-0 text-xs text-slate-400">{t('character.level', { level: c.level })}</span>
        </span>
        <span className="block truncate text-xs text-slate-300">{characterLine(c, t)}</span>
        <span className="flex text-xs text-slate-400">
          <Played character={c} />
        </span>
      </span>
      <span className="flex shrink-0 flex-col items-end gap-1 text-xs">
        <span className="flex items-center gap-1 text-gold-light">
          {t('character.armory')}
          <ArrowUpRight size={14} aria-hidden />
        </span>
        {entry.count > 1 && <span className="text-slate-400">{t('character.count', { count: entry.count })}</span>}
      </span>
    </button>
  );
}
