import { Search, X } from 'lucide-react';
import { Fragment, useMemo, useState } from 'react';
import { Switch } from '../../components/Switch';
import { useI18n } from '../../i18n/I18nProvider';
import { groupTitle, sectionTitle, settingHelp, settingLabel } from '../../i18n/settingWords';
import { changedSettings, normaliseSearch } from '../../settings/rules';
import type { SettingsModel } from './model';
import { SettingRow } from './SettingRow';

/** Every setting, section by section, with a search over the shown sections. */
export function Editor({ model, write }: { model: SettingsModel; write: (changes: Record<string, string>) => void }) {
  const { t, settingWords } = useI18n();
  const { schema, values } = model;
  const [expert, setExpert] = useState(false);
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState<string | null>(null);

  const shown = schema.sections.filter((s) => expert || s.level !== 'expert');
  const section = shown.find((s) => s.id === selected) ?? shown[0];
  const changed = useMemo(() => new Set(changedSettings(schema, values)), [schema, values]);

  const needle = normaliseSearch(query.trim());
  const results = useMemo(() => {
    if (needle === '') return [];
    return shown
      .map((s) => ({
        section: s,
        keys: s.settings.filter((k) =>
          normaliseSearch(
            [
              settingLabel(settingWords, schema, k),
              settingHelp(settingWords, schema, k),
              k,
              schema.settings[k].label ?? '',
            ].join(' '),
          ).includes(needle),
        ),
      }))
      .filter((r) => r.keys.length > 0);
  }, [needle, shown, settingWords, schema]);
  const count = results.reduce((n, r) => n + r.keys.length, 0);

  return (
    <div className="flex min-h-0 gap-5">
      <aside className="flex w-64 shrink-0 flex-col gap-3">
        <div className="relative">
          <Search size={14} className="pointer-events-none absolute top-1/2 left-2.5 -translate-y-1/2 text-slate-500" aria-hidden />
          <input
            type="search"
            aria-label={t('graphics.search')}
            placeholder={t('graphics.searchShort')}
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            className="w-full rounded-md border border-white/10 bg-night/60 py-1.5 pr-8 pl-8 text-sm text-slate-100 outline-none placeholder:text-slate-400 focus:border-gold/60 [&::-webkit-search-cancel-button]:hidden"
          />
          {query !== '' && (
            <button
              type="button"
              aria-label={t('common.cancel')}
              onClick={() => setQuery('')}
              className="absolute top-1/2 right-1.5 -translate-y-1/2 rounded p-1 text-slate-400 hover:text-slate-100"
            >
              <X size={12} aria-hidden />
            </button>
          )}
        </div>
        <nav aria-label={t('graphics.tab.all')} className="flex flex-col gap-0.5">
          {shown.map((s) => {
            const n = s.settings.filter((k) => changed.has(k)).length;
            const current = needle === '' && s.id === section?.id;
            return (
              <button
                key={s.id}
                type="button"
                aria-current={current ? 'page' : undefined}
                onClick={() => {
                  setSelected(s.id);
                  setQuery('');
                }}
                className={`flex items-center justify-between gap-2 rounded-md px-3 py-1.5 text-left text-sm outline-none focus-visible:ring-2 focus-visible:ring-gold/70 ${
                  current ? 'bg-gold/15 text-gold-light' : 'text-slate-300 hover:bg-white/5'
                }`}
              >
                <span className="truncate">{sectionTitle(settingWords, schema, s.id)}</span>
                {n > 0 && <span className="rounded-full bg-gold/20 px-1.5 text-[10px] text-gold-light tabular-nums">{n}</span>}
              </button>
            );
          })}
        </nav>
        <label className="mt-1 flex cursor-pointer items-start gap-3 rounded-lg border border-white/10 p-3">
          <Switch checked={expert} onCheckedChange={setExpert} label={t('graphics.expert')} />
          <span className="flex flex-col">
            <span className="text-sm text-slate-200">{t('graphics.expert')}</span>
            <span className="text-[11px] leading-snug text-slate-400">{t('graphics.expertHint')}</span>
          </span>
        </label>
      </aside>
      <div className="glass min-w-0 flex-1 self-start rounded-xl p-2">
        {needle !== '' ? (
          count === 0 ? (
            <p className="p-4 text-sm text-slate-400">{t('graphics.noResults', { query })}</p>
          ) : (
            <>
              <p className="px-3 pt-2 pb-1 text-xs text-slate-400">{t('graphics.results', { count })}</p>
              {results.map((r) => (
                <Fragment key={r.section.id}>
                  <h3 className="px-3 pt-3 pb-1 font-heading text-sm text-gold-light">
                    {sectionTitle(settingWords, schema, r.section.id)}
                  </h3>
                  {r.keys.map((k) => (
                    <SettingRow key={k} schema={schema} k={k} values={values} write={write} />
                  ))}
                </Fragment>
              ))}
            </>
          )
        ) : (
          section && (
            <>
              <h2 className="px-3 pt-2 pb-1 font-heading text-lg text-gold-light">
                {sectionTitle(settingWords, schema, section.id)}
              </h2>
              {section.settings.map((k, i) => {
                const group = schema.settings[k].group;
                const previous = i > 0 ? schema.settings[section.settings[i - 1]].group : undefined;
                return (
                  <Fragment key={k}>
                    {group && group !== previous && (
                      <h3 className="px-3 pt-3 pb-1 text-xs tracking-wider text-slate-400 uppercase">
                        {groupTitle(settingWords, group)}
                      </h3>
                    )}
                    <SettingRow schema={schema} k={k} values={values} write={write} />
                  </Fragment>
                );
              })}
            </>
          )
        )}
      </div>
    </div>
  );
}
