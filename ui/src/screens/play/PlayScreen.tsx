import { Check, FolderSearch, Gamepad2, LoaderCircle, Sparkles } from 'lucide-react';
import { useLayoutEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import type { RealmDef } from '../../api/types';
import { realmCardPicture, realmTagline } from '../../components/realms';
import { useI18n } from '../../i18n/I18nProvider';
import { matchPreset } from '../../settings/rules';
import { isMac } from '../../shell/platform';
import { useFrame } from '../../state/FrameProvider';
import { useLauncher } from '../../state/LauncherProvider';
import { useScreenVisit } from '../../state/visit';
import { useSettingsModel } from '../graphics/model';
import { NewsColumn } from './NewsColumn';
import { CharacterCard } from '../account/CharacterCard';
import { NoticeBanner } from './NoticeBanner';
import { RealmBackdrop } from './RealmBackdrop';
import { graphicsPillShown, playEnabled } from './status';
import { StatusLine } from './StatusLine';

/** Whether the window is wide enough for the news column: followed while the screen shows, and
 * read again when it shows again. */
function useWideWindow(): boolean {
  const query = '(min-width: 1024px)';
  const { shown } = useScreenVisit();
  const [wide, setWide] = useState(() => window.matchMedia(query).matches);
  // Before the frame is drawn, so a screen shown again never draws the width it last saw.
  useLayoutEffect(() => {
    if (!shown) {
      return;
    }
    const list = window.matchMedia(query);
    const onChange = () => setWide(list.matches);
    onChange();
    list.addEventListener('change', onChange);
    return () => list.removeEventListener('change', onChange);
  }, [shown]);
  return wide;
}

/** False in the screen's first frame only. In that frame the realm's picture has not begun to fade
 * in, so behind the panels there is only the night's gradient, which their blur would leave as it
 * is: painting on the processor, that blur would cost the frame about a third of its time. */
function useBlurAfterFirstFrame(): boolean {
  const [blurred, setBlurred] = useState(false);
  // Asked for before the first frame, the first callback runs in it; the second runs in the second
  // frame, before it is drawn, and so is the blur, committed at once.
  useLayoutEffect(() => {
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => flushSync(() => setBlurred(true)));
    });
    return () => cancelAnimationFrame(frame);
  }, []);
  return blurred;
}

function RealmCards({ realms, shown, locked }: { realms: RealmDef[]; shown: RealmDef; locked: boolean }) {
  const { setPrefs } = useLauncher();
  return (
    <div className="flex flex-wrap gap-3">
      {realms.map((r) => {
        const current = r.id === shown.id;
        return (
          <button
            key={r.id}
            type="button"
            aria-pressed={current}
            disabled={locked && !current}
            onClick={() => !current && void setPrefs({ realm: r.id })}
            className={`relative flex h-16 w-52 items-end overflow-hidden rounded-lg border text-left outline-none focus-visible:ring-2 focus-visible:ring-gold/70 disabled:opacity-40 ${
              current ? 'border-gold' : 'border-white/15 enabled:hover:border-gold/50'
            }`}
          >
            <img {...realmCardPicture(r.image)} alt="" className="absolute inset-0 h-full w-full object-cover" />
            <span className="absolute inset-0 bg-gradient-to-t from-night/90 to-night/10" />
            <span className="relative flex w-full items-center gap-2 px-3 py-2">
              <span className="truncate font-heading text-sm text-slate-100">{r.name}</span>
              {r.badge && <span className="rounded-full bg-gold/25 px-1.5 text-[10px] text-gold-light">{r.badge}</span>}
              {current && <Check size={14} className="ml-auto shrink-0 text-gold" aria-hidden />}
            </span>
          </button>
        );
      })}
    </div>
  );
}

function GraphicsPill() {
  const { t } = useI18n();
  const { status, settings } = useLauncher();
  const { go } = useFrame();
  const model = useSettingsModel(settings);
  const preset = model ? matchPreset(model.schema, model.presets, model.values) : null;
  const on = status!.prefs.emberlith;
  return (
    <button
      type="button"
      onClick={() => go('graphics')}
      className={`flex shrink-0 items-center gap-1.5 rounded-full border px-3 py-1 text-xs outline-none focus-visible:ring-2 focus-visible:ring-gold/70 ${
        on ? 'border-gold/40 bg-gold/10 text-gold-light hover:bg-gold/20' : 'border-white/10 text-slate-400 hover:text-slate-200'
      }`}
    >
      <Sparkles size={12} aria-hidden />
      {on ? t('home.graphicsOn', { preset: preset ? t(`preset.${preset}`) : t('graphics.custom') }) : t('home.graphicsOff')}
    </button>
  );
}

function PlayButton() {
  const { t } = useI18n();
  const { status, busy, paused, play, resume } = useLauncher();
  const running = status!.running;
  const label = running ? t('home.inGame') : busy ? t('home.updating') : paused ? t('home.resume') : t('home.play');
  return (
    <button
      type="button"
      disabled={!playEnabled({ busy, running })}
      onClick={() => void (paused ? resume() : play(true))}
      className="play-button flex h-14 min-w-48 shrink-0 items-center justify-center gap-2 rounded-xl px-8 font-heading text-xl tracking-[0.15em] uppercase outline-none focus-visible:ring-2 focus-visible:ring-gold-light disabled:cursor-default disabled:opacity-60"
    >
      {running && <Gamepad2 size={20} aria-hidden />}
      {!running && busy && <LoaderCircle size={20} className="animate-spin" aria-hidden />}
      {label}
    </button>
  );
}

function BottomPanel() {
  const { t } = useI18n();
  const { status, busy } = useLauncher();
  const { go } = useFrame();
  const panel = useRef<HTMLDivElement>(null);
  if (!status!.game?.ok) {
    return (
      <div className="glass flex items-center gap-4 rounded-2xl px-6 py-4">
        <FolderSearch size={22} className="shrink-0 text-gold" aria-hidden />
        <span className="flex-1 text-sm text-slate-200">{t('home.noGame')}</span>
        <button type="button" onClick={() => go('settings')} className="play-button rounded-lg px-5 py-2 text-sm">
          {t('home.chooseFolder')}
        </button>
      </div>
    );
  }
  return (
    <div ref={panel} className="glass flex items-center gap-5 rounded-2xl px-6 py-4">
      <StatusLine panel={panel} />
      {graphicsPillShown({ busy, mac: isMac }) && <GraphicsPill />}
      <PlayButton />
    </div>
  );
}

export function PlayScreen() {
  const { t, language } = useI18n();
  const { status, busy } = useLauncher();
  const wide = useWideWindow();
  const { feed, prefs, running } = status!;
  const realm = feed.realms.find((r) => r.id === prefs.realm) ?? feed.realms[0];
  const ice = realm?.accent === 'ice';
  const blurred = useBlurAfterFirstFrame();

  return (
    <div className="relative h-full overflow-hidden" data-unblurred={blurred ? undefined : ''}>
      {realm && <RealmBackdrop realm={realm} />}
      <div className="relative flex h-full flex-col gap-5 p-8">
        <NoticeBanner notice={feed.notice} />
        <div className="flex min-h-0 flex-1 gap-6">
          <div className="flex min-w-0 flex-1 flex-col gap-5">
            {realm && (
              <div className="flex flex-col gap-1">
                <span className="text-xs tracking-[0.25em] text-slate-400 uppercase">{t('home.realm')}</span>
                <h1
                  title={realm.name}
                  className={`truncate font-heading text-6xl leading-tight ${
                    ice ? 'text-ice' : 'bg-gradient-to-b from-gold-light to-gold-dark bg-clip-text text-transparent'
                  }`}
                >
                  {realm.name}
                </h1>
                <p className="line-clamp-2 max-w-xl text-base text-slate-300" title={realmTagline(realm, language)}>
                  {realmTagline(realm, language)}
                </p>
              </div>
            )}
            {realm && feed.realms.length > 1 && <RealmCards realms={feed.realms} shown={realm} locked={busy || running} />}
            {realm && (
              <div className="max-w-md">
                <CharacterCard realm={realm.id} />
              </div>
            )}
          </div>
          {wide && realm && <NewsColumn realm={prefs.realm} />}
        </div>
        <BottomPanel />
      </div>
    </div>
  );
}
