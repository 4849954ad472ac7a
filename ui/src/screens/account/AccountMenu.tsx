import { Popover } from 'radix-ui';
import { LogOut, ShoppingBag, UserRound } from 'lucide-react';
import type { ReactNode } from 'react';
import { formatBalance } from '../../i18n/format';
import { useI18n } from '../../i18n/I18nProvider';
import { useLauncher } from '../../state/LauncherProvider';
import { Avatar } from './Avatar';
import { openUrl, serviceUrl } from '../../components/links';
import { CURRENCY_PICTURE, realmName, shopRealm } from './links';
import { useSignIn } from './SignIn';
import { useAccount, useSignOut } from './useAccount';

function MenuRow({ icon, title, hint, onClick }: { icon: ReactNode; title: string; hint?: string; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="flex w-full items-start gap-3 rounded-md px-3 py-2 text-left hover:bg-white/10 focus-visible:bg-white/10 focus-visible:outline-none"
    >
      <span className="mt-0.5 text-gold">{icon}</span>
      <span className="min-w-0">
        {/* Two lines at most: a realm's name from the service can be of any length. */}
        <span className="line-clamp-2 text-sm break-words text-slate-100" title={title}>
          {title}
        </span>
        {hint && <span className="block text-xs text-slate-400">{hint}</span>}
      </span>
    </button>
  );
}

/** The title bar's account corner: a sign-in pill, or the signed-in account and its menu. */
export function AccountMenu() {
  const { t, language } = useI18n();
  const { status } = useLauncher();
  const { signedInAs, details } = useAccount();
  const signIn = useSignIn();
  const signOut = useSignOut();

  if (!status) {
    return null;
  }
  if (!signedInAs) {
    return (
      <button
        type="button"
        onClick={signIn}
        className="play-button pointer-events-auto mr-2 rounded-full px-3 py-0.5 text-xs focus-visible:ring-2 focus-visible:ring-gold-light focus-visible:outline-none"
      >
        {t('signin.submit')}
      </button>
    );
  }

  // Whole in the titles; shortened where the places are small.
  const balance = formatBalance(details?.vornites, language);
  const shortBalance = formatBalance(details?.vornites, language, true);
  const realm = shopRealm(status.prefs.realm);

  return (
    <Popover.Root>
      <Popover.Trigger asChild>
        <button
          type="button"
          className="pointer-events-auto mr-2 flex h-7 items-center gap-2 rounded-full border border-white/10 bg-white/5 pr-3 pl-0.5 text-xs text-slate-100 hover:border-gold/50 focus-visible:ring-2 focus-visible:ring-gold/60 focus-visible:outline-none"
        >
          <Avatar url={details?.avatar} name={signedInAs} size={24} />
          <span className="max-w-[140px] truncate">{signedInAs}</span>
          {details && (
            // Bounded: a balance too long for the bar is shortened, and whole in its title.
            <span className="flex items-center gap-1 text-violet-200" title={balance}>
              <img src={CURRENCY_PICTURE} alt="" className="h-4 w-4" />
              {shortBalance}
            </span>
          )}
        </button>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content
          align="end"
          sideOffset={6}
          className="floating z-50 w-72 rounded-xl p-2 text-slate-200 shadow-xl"
          aria-label={t('account.signedInAs', { name: signedInAs })}
        >
          <div className="flex items-center gap-3 p-3">
            <Avatar url={details?.avatar} name={signedInAs} size={44} />
            <div className="min-w-0">
              <p className="truncate font-heading text-base text-gold-light">{signedInAs}</p>
              <p className="flex items-center gap-1.5 text-xs text-slate-400">
                <span className="h-2 w-2 rounded-full bg-emerald-400" aria-hidden />
                {t('account.connected')}
              </p>
            </div>
          </div>
          <div className="mx-2 mb-2 flex items-center gap-2 rounded-lg border border-violet-400/30 bg-violet-500/10 px-3 py-2">
            <img src={CURRENCY_PICTURE} alt="" className="h-6 w-6" />
            <span className="text-xs text-slate-400">{t('shop.balance')}</span>
            <span className="ml-auto text-sm font-semibold text-violet-100" title={balance}>
              {shortBalance} {t('shop.vornites')}
            </span>
          </div>
          <div className="border-t border-white/10 py-1">
            <MenuRow
              icon={<ShoppingBag size={16} />}
              title={t('account.shopOf', { realm: realmName(status, realm) })}
              hint={t('account.shopHint')}
              onClick={() => openUrl(serviceUrl(language, `/${realm}/shop`))}
            />
            <MenuRow
              icon={<UserRound size={16} />}
              title={t('account.site')}
              hint={t('account.siteHint')}
              onClick={() => openUrl(serviceUrl(language, '/account'))}
            />
          </div>
          <div className="border-t border-white/10 pt-1">
            <MenuRow icon={<LogOut size={16} />} title={t('signin.signOut')} onClick={() => void signOut()} />
          </div>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}

