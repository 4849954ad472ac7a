import { Code2, ExternalLink, Lightbulb } from 'lucide-react';
import { buttonClass } from '../../components/buttons';
import { ScreenHeader } from '../../components/ScreenHeader';
import { useI18n } from '../../i18n/I18nProvider';
import { serviceOrigin } from '../../shell/bridge';
import { useLauncher } from '../../state/LauncherProvider';
import { KeyCaps } from '../../components/KeyCaps';
import { openUrl, serviceUrl } from '../../components/links';
import { emberlithProject } from '../settings/links';
import { GUIDE_KEYS, GUIDE_TIPS, guideCombination, sourcePage } from '../settings/model';

export function GuideScreen() {
  const { t, language } = useI18n();
  const { settings, status } = useLauncher();
  const source = status?.emberlith.available?.source;

  return (
    <div className="flex flex-col gap-6 p-8">
      <ScreenHeader title={t('guide.title')} subtitle={t('guide.subtitle')} />
      <ul className="grid grid-cols-3 gap-3" aria-label={t('guide.title')}>
        {GUIDE_KEYS.map((key, i) => (
          <li
            key={key.id}
            className={`flex flex-col gap-2 rounded-xl border p-4 ${
              i < 2 ? 'border-gold/50 bg-gold/10' : 'glass'
            }`}
          >
            <KeyCaps combination={guideCombination(settings?.values, key.ini, key.fallback)} />
            <h2 className="text-sm font-semibold text-slate-100">{t(`guide.${key.id}.title`)}</h2>
            <p className="text-xs leading-relaxed text-slate-400">{t(`guide.${key.id}.text`)}</p>
          </li>
        ))}
      </ul>
      <section>
        <h2 className="mb-2 flex items-center gap-2 font-heading text-lg text-gold-light">
          <Lightbulb size={18} aria-hidden />
          {t('guide.tips')}
        </h2>
        <ul className="flex flex-col gap-1.5 text-sm text-slate-300">
          {GUIDE_TIPS.map((tip) => (
            <li key={tip} className="relative pl-4 before:absolute before:top-[0.6em] before:left-0 before:h-1.5 before:w-1.5 before:rounded-full before:bg-gold">
              {t(tip)}
            </li>
          ))}
        </ul>
      </section>
      <section className="glass flex flex-col gap-3 rounded-xl p-5">
        <p className="text-sm text-slate-300">{t('guide.credits')}</p>
        <div className="flex flex-wrap gap-2">
          <button
            type="button"
            onClick={() => openUrl(emberlithProject)}
            className={buttonClass}
          >
            <ExternalLink size={14} aria-hidden />
            {t('guide.official')}
          </button>
          <button
            type="button"
            onClick={() => openUrl(sourcePage(source, serviceOrigin(), serviceUrl(language, '/launcher')))}
            className={buttonClass}
          >
            <Code2 size={14} aria-hidden />
            {t('guide.source')}
          </button>
        </div>
      </section>
    </div>
  );
}
