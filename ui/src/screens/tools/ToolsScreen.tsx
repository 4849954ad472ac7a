import { RadioGroup } from 'radix-ui';
import { ArrowUpRight } from 'lucide-react';
import { useState } from 'react';
import { ScreenHeader } from '../../components/ScreenHeader';
import { useI18n } from '../../i18n/I18nProvider';
import { useLauncher } from '../../state/LauncherProvider';
import { useVisitStart } from '../../state/visit';
import { openUrl, serviceUrl } from '../../components/links';
import { publicRealms, startingToolsRealm, toolPicture, toolsFor } from '../account/links';
import { hideBroken } from '../../components/pictures';

export function ToolsScreen() {
  const { t, language } = useI18n();
  const { status } = useLauncher();
  const realms = publicRealms(status?.feed.realms ?? []);
  const starting = () => startingToolsRealm(realms, status?.prefs.realm ?? '');
  const [realm, setRealm] = useState(starting);
  // Every visit starts on the player's realm.
  useVisitStart(() => setRealm(starting()));

  return (
    <div className="flex flex-col gap-6 p-8">
      <ScreenHeader title={t('tools.title')} subtitle={t('tools.subtitle')}>
        <RadioGroup.Root
          value={realm}
          onValueChange={setRealm}
          aria-label={t('home.realm')}
          className="flex rounded-full border border-white/15 bg-night/60 p-0.5"
        >
          {realms.map((r) => (
            <RadioGroup.Item
              key={r.id}
              value={r.id}
              className={`rounded-full px-4 py-1 text-sm outline-none focus-visible:ring-2 focus-visible:ring-gold/70 ${
                r.id === realm ? 'bg-gold text-night' : 'text-slate-300 hover:text-slate-100'
              }`}
            >
              {r.name}
            </RadioGroup.Item>
          ))}
        </RadioGroup.Root>
      </ScreenHeader>
      <ul className="grid grid-cols-[repeat(auto-fill,minmax(250px,1fr))] gap-3" aria-label={t('tools.title')}>
        {toolsFor(realm).map((tool) => (
          <li key={tool.key}>
            <button
              type="button"
              onClick={() => openUrl(serviceUrl(language, `/${realm}/${tool.key}`))}
              className="glass group flex h-full w-full items-center gap-3 rounded-xl p-3 text-left outline-none hover:border-gold/50 focus-visible:ring-2 focus-visible:ring-gold/70"
            >
              <img onError={hideBroken}
                src={toolPicture(tool)}
                alt=""
                className="h-11 w-11 shrink-0 rounded-lg border border-white/15 object-cover"
              />
              <span className="min-w-0 flex-1">
                <span className="block text-sm font-medium text-slate-100">{t(`tools.${tool.key}`)}</span>
                <span className="block text-xs text-slate-400">{t(`tools.${tool.key}.hint`)}</span>
              </span>
              <ArrowUpRight size={16} className="shrink-0 text-slate-500 group-hover:text-gold-light" aria-hidden />
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}
