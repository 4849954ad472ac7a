import { AnimatePresence, motion } from 'motion/react';
import { useEffect, useRef, useState } from 'react';
import type { GameCheck } from '../../api/types';
import { launcherApi } from '../../api/launcher';
import { useI18n } from '../../i18n/I18nProvider';
import { pickApp, pickFolder } from '../../shell/bridge';
import { isMac } from '../../shell/platform';
import { useLauncher } from '../../state/LauncherProvider';
import { assistantSteps, initialChoices, putFirst, type AssistantChoices } from './model';
import { GameStep, GraphicsStep, RealmStep, WelcomeStep } from './steps';

/** The first-start assistant, or with `folderOnly` (or a game folder already set) just its
 * game-folder step. `onDone` hides it; the choices are saved and the first update starts. */
export function Assistant({ onDone, folderOnly = false }: { onDone: () => void; folderOnly?: boolean }) {
  const { t } = useI18n();
  const { status, setPrefs, play } = useLauncher();
  // Taken once from the status of the moment it opens: a later status (a language change) keeps it.
  const [steps] = useState(() => assistantSteps(status!, isMac, folderOnly));
  const [index, setIndex] = useState(0);
  const [choices, setChoices] = useState<AssistantChoices>(() => initialChoices(status!, isMac));
  const [found, setFound] = useState<GameCheck[] | null>(null);
  const searched = useRef(false);
  const finishing = useRef(false);
  const step = steps[index];
  const folderMode = steps.length === 1;
  const last = index === steps.length - 1;
  const choose = (next: Partial<AssistantChoices>) => setChoices((c) => ({ ...c, ...next }));

  useEffect(() => {
    if (step !== 'game' || searched.current) return;
    searched.current = true;
    void launcherApi
      .findGames()
      .catch(() => [] as GameCheck[])
      .then((list) => {
        setFound((old) => [...(old ?? []), ...list.filter((g) => !old?.some((o) => o.path === g.path))]);
        setChoices((c) => (c.chosen ? c : { ...c, chosen: list.find((g) => g.ok) ?? null }));
      });
  }, [step]);

  const browse = async (pick: () => Promise<string | null>) => {
    const path = await pick().catch(() => null);
    if (!path) return;
    try {
      const check = await launcherApi.checkGame(path);
      setFound((old) => putFirst(old ?? [], check));
      choose({ chosen: check });
    } catch {
      // A folder that cannot be checked is not offered.
    }
  };

  const finish = async () => {
    if (finishing.current || !choices.chosen) return;
    finishing.current = true;
    const gameDir = choices.chosen.path;
    await setPrefs(
      folderMode
        ? { gameDir }
        : { gameDir, realm: choices.realm, emberlith: choices.graphicsOn, pendingPreset: choices.preset },
    );
    onDone();
    void play(false);
  };

  const canGoOn = step !== 'game' || Boolean(choices.chosen?.ok);
  const mainLabel = folderMode || last ? t('onboarding.finish') : index === 0 ? t('onboarding.start') : t('onboarding.next');

  return (
    <div className="relative flex h-full items-center justify-center overflow-hidden p-4">
      <img src="/realms/veskaroth.webp" alt="" className="absolute inset-0 h-full w-full scale-105 object-cover opacity-30 blur-md" aria-hidden />
      <div className="absolute inset-0 bg-gradient-to-b from-night/40 via-night/70 to-night" aria-hidden />
      <section
        aria-label={t('onboarding.welcome')}
        className="glass relative flex max-h-full w-[760px] max-w-full flex-col gap-4 rounded-2xl px-8 py-5 shadow-2xl"
      >
        {steps.length > 1 && (
          <div className="flex gap-1.5" aria-hidden>
            {steps.map((s, i) => (
              <span key={s} className={`h-1 flex-1 rounded-full ${i <= index ? 'bg-gold' : 'bg-white/10'}`} />
            ))}
          </div>
        )}
        <div className="relative -mx-1 min-h-0 flex-1 overflow-x-hidden overflow-y-auto px-1 py-0.5">
          <AnimatePresence mode="wait" initial={false}>
            <motion.div
              key={step}
              initial={{ opacity: 0, x: 16 }}
              animate={{ opacity: 1, x: 0 }}
              exit={{ opacity: 0, x: -16 }}
              transition={{ duration: 0.18 }}
            >
              {step === 'welcome' && <WelcomeStep />}
              {step === 'game' && (
                <GameStep
                  found={found}
                  chosen={choices.chosen}
                  onChoose={(g) => choose({ chosen: g })}
                  onBrowse={() => void browse(() => pickFolder(t('onboarding.browse'), status!.prefs.gameDir))}
                  onBrowseApp={isMac ? () => void browse(pickApp) : undefined}
                />
              )}
              {step === 'realm' && (
                <RealmStep realms={status!.feed.realms} chosen={choices.realm} onChoose={(realm) => choose({ realm })} />
              )}
              {step === 'graphics' && (
                <GraphicsStep
                  on={choices.graphicsOn}
                  preset={choices.preset}
                  onSwitch={(graphicsOn) => choose({ graphicsOn })}
                  onPreset={(preset) => choose({ preset })}
                />
              )}
            </motion.div>
          </AnimatePresence>
        </div>
        <div className="flex items-center justify-between gap-3">
          {index > 0 ? (
            <button
              type="button"
              onClick={() => setIndex((i) => i - 1)}
              className="rounded-lg px-4 py-2 text-sm text-slate-300 outline-none hover:bg-white/10 focus-visible:ring-2 focus-visible:ring-gold/70"
            >
              {t('onboarding.back')}
            </button>
          ) : (
            <span />
          )}
          <button
            type="button"
            disabled={!canGoOn}
            onClick={() => (folderMode || last ? void finish() : setIndex((i) => i + 1))}
            className="play-button min-w-36 rounded-lg px-6 py-2 text-sm outline-none focus-visible:ring-2 focus-visible:ring-gold-light disabled:opacity-40"
          >
            {mainLabel}
          </button>
        </div>
      </section>
    </div>
  );
}
