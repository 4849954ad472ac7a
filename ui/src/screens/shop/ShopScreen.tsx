import { ArrowUpRight, Skull, UserRound } from 'lucide-react';
import { buttonClass } from '../../components/buttons';
import { ScreenHeader } from '../../components/ScreenHeader';
import { realmPicture } from '../../components/realms';
import { formatBalance } from '../../i18n/format';
import { useI18n } from '../../i18n/I18nProvider';
import { useLauncher } from '../../state/LauncherProvider';
import { openUrl, serviceUrl } from '../../components/links';
import { CURRENCY_PICTURE, publicRealms } from '../account/links';
import { useSignIn } from '../account/SignIn';
import { useAccount } from '../account/useAccount';

export function ShopScreen() {
  const { t, language } = useI18n();
  const { status } = useLauncher();
  const { signedInAs, details } = useAccount();
  const signIn = useSignIn();
  const realms = publicRealms(status?.feed.realms ?? []);

  return (
    <div className="flex flex-col gap-6 p-8">
      <ScreenHeader title={t('shop.title')} subtitle={t('shop.subtitle')} />
      <section className="flex items-center gap-5 rounded-xl border border-violet-400/30 bg-gradient-to-r from-violet-900/40 to-violet-700/10 p-5">
        <img src={CURRENCY_PICTURE} alt="" className="h-14 w-14 shrink-0" />
        {signedInAs ? (
          <div>
            <p className="text-sm text-violet-200/80">{t('shop.balance')}</p>
            <p className="font-heading text-2xl text-violet-100" title={formatBalance(details?.vornites, language)}>
              {formatBalance(details?.vornites, language, true)} {t('shop.vornites')}
            </p>
          </div>
        ) : (
          <>
            <div className="min-w-0 flex-1">
              <p className="font-heading text-lg text-violet-100">{t('shop.signInTitle')}</p>
              <p className="text-sm text-violet-200/80">{t('shop.signInText')}</p>
            </div>
            <button type="button" onClick={signIn} className="play-button shrink-0 rounded-md px-4 py-2 text-sm">
              {t('signin.submit')}
            </button>
          </>
        )}
      </section>
      <p className="-mt-3 text-sm text-slate-400">{t('shop.how')}</p>
      <div className="grid grid-cols-2 gap-4">
        {realms.map((r) => (
          <button
            key={r.id}
            type="button"
            onClick={() => openUrl(serviceUrl(language, `/${r.id}/shop`))}
            className="group relative flex h-36 items-end overflow-hidden rounded-xl border border-white/15 text-left outline-none hover:border-gold/60 focus-visible:ring-2 focus-visible:ring-gold/70"
          >
            <img src={realmPicture(r.image)} alt="" className="absolute inset-0 h-full w-full object-cover" />
            <span className="absolute inset-0 bg-gradient-to-t from-night/95 via-night/40 to-transparent" />
            <span className="relative flex w-full items-end justify-between p-4">
              <span className="min-w-0">
                <span className="block text-xs tracking-wider text-slate-300 uppercase">{t('shop.realmShop')}</span>
                <span
                  className={`block truncate font-heading text-xl ${r.accent === 'ice' ? 'text-ice' : 'text-gold-light'}`}
                  title={r.name}
                >
                  {r.name}
                </span>
              </span>
              <ArrowUpRight size={18} className="shrink-0 text-slate-300 group-hover:text-gold-light" aria-hidden />
            </span>
          </button>
        ))}
      </div>
      <div className="flex flex-wrap gap-3">
        <button
          type="button"
          onClick={() => openUrl(serviceUrl(language, '/glaswynde/black-market'))}
          className={buttonClass}
        >
          <Skull size={16} aria-hidden />
          {t('shop.blackMarket')}
        </button>
        <button
          type="button"
          onClick={() => openUrl(serviceUrl(language, '/account'))}
          className={buttonClass}
        >
          <UserRound size={16} aria-hidden />
          {t('account.site')}
        </button>
      </div>
    </div>
  );
}
