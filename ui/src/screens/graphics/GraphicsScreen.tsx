import { DropdownMenu, Tabs } from 'radix-ui';
import { MoreHorizontal, Sparkles } from 'lucide-react';
import { useState } from 'react';
import { mapError } from '../../api/errors';
import { CompareCarousel } from '../../components/Comparer';
import { useActionRunner } from '../../components/actions';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { ProgressBar } from '../../components/ProgressBar';
import { Spinner } from '../../components/Spinner';
import { Switch } from '../../components/Switch';
import { Tip } from '../../components/Tip';
import { useToast } from '../../components/Toasts';
import { useI18n } from '../../i18n/I18nProvider';
import { serviceHost } from '../../shell/bridge';
import { useLauncher, useProgress } from '../../state/LauncherProvider';
import { useScreenVisit, useVisitStart } from '../../state/visit';
import { Editor } from './Editor';
import { maintenanceEnabled } from '../settings/model';
import { canInstall, useSettingsModel } from './model';
import { usePackageSteps } from './packageSteps';
import { PresetsView, WaitingView } from './PresetsView';
import { ReportsTab } from './reports/ReportsTab';

function Chip({ tone, children }: { tone: 'plain' | 'success' | 'gold' | 'blue'; children: string }) {
  const look = {
    plain: 'border-white/10 bg-white/5 text-slate-300',
    success: 'border-emerald-400/40 bg-emerald-400/10 text-emerald-300',
    gold: 'border-gold/50 bg-gold/15 text-gold-light',
    blue: 'border-blue/40 bg-blue/10 text-blue',
  }[tone];
  return <span className={`rounded-full border px-2.5 py-0.5 text-xs ${look}`}>{children}</span>;
}

function InstallPanel() {
  const { t, bytes } = useI18n();
  const { status, busy, error, install, refresh } = useLauncher();
  const progress = useProgress();
  const toast = useToast();
  const installing = busy && progress !== null && progress.step !== 'done';
  const available = status!.emberlith.available;
  const enabled = canInstall({ busy, gameOk: status!.game?.ok === true, running: status!.running, available: available !== null });

  const run = async () => {
    if (!(await install())) {
      return;
    }
    // The run succeeds also when it installed nothing (nothing published, or the package held):
    // only the status read afterwards tells.
    const after = await refresh(false);
    if (after?.emberlith.installed) {
      toast({ title: t('step.done'), tone: 'success' });
    } else {
      toast({ title: t('error.notInstalled'), tone: 'danger' });
    }
  };

  return (
    <div className="glass flex items-center gap-5 rounded-xl p-5">
      <Sparkles size={36} strokeWidth={1.2} className="shrink-0 text-gold" aria-hidden />
      <div className="flex min-w-0 flex-1 flex-col gap-1.5">
        {installing ? (
          <>
            <p className="text-sm text-slate-100">{t('graphics.installing')}</p>
            {/* As tall as the hint line it stands in for: the tabs below stay put when the run starts. */}
            <div className="flex h-4 items-center">
              <ProgressBar share={progress.total > 0 ? progress.done / progress.total : 0} label={t('graphics.installing')} />
            </div>
          </>
        ) : (
          <>
            <p className="text-sm text-slate-100">{t('graphics.install')}</p>
            {error ? (
              <p className="text-xs text-red-400">{mapError(error, t, serviceHost()).text}</p>
            ) : (
              <p className="text-xs text-slate-400">{t('graphics.installHint', { size: bytes(available?.size ?? 0) })}</p>
            )}
          </>
        )}
      </div>
      <button
        type="button"
        disabled={!enabled}
        onClick={() => void run()}
        className="play-button shrink-0 rounded-lg px-5 py-2 text-sm disabled:opacity-40"
      >
        {t('graphics.installButton')}
      </button>
    </div>
  );
}

export function GraphicsScreen() {
  const { t } = useI18n();
  const { status, settings, busy, setPrefs, writeSettings } = useLauncher();
  const model = useSettingsModel(settings);
  const { visit } = useScreenVisit();
  const [tab, setTab] = useState('presets');
  // A tab once opened stays, hidden while another shows: what the player did in it is there when
  // the tab shows again, and the comparer's pictures are never made anew.
  const [opened, setOpened] = useState<ReadonlySet<string>>(() => new Set([tab]));
  if (!opened.has(tab)) {
    setOpened(new Set([...opened, tab]));
  }
  const [uninstalling, setUninstalling] = useState(false);
  // Every visit starts as the first did: on the presets, no dialog open. The views below start
  // over with the visit, or follow it themselves (the comparer).
  useVisitStart(() => {
    setTab('presets');
    setUninstalling(false);
  });
  const { working, run } = useActionRunner<'rollback' | 'uninstall'>();
  const steps = usePackageSteps();
  const { emberlith, prefs, running, pending } = status!;
  const installed = emberlith.installed;
  const on = prefs.emberlith;
  const update = pending.find((p) => p.kind === 'emberlith');

  const switchTo = async (next: boolean) => {
    // The package stays loaded in the game: only its effect is hidden. A switch that could not be
    // saved leaves the renderer as it was.
    if ((await setPrefs({ emberlith: next })) && settings) {
      writeSettings({ Enable: '1', PlainGame: next ? '0' : '1' });
    }
  };

  const view = (editor: boolean) => (
    <div className={on ? '' : 'opacity-60'}>
      {model ? (
        editor ? (
          <Editor key={visit} model={model} write={writeSettings} />
        ) : (
          <PresetsView key={visit} model={model} write={writeSettings} />
        )
      ) : (
        <WaitingView pending={prefs.pendingPreset} onChoose={(id) => void setPrefs({ pendingPreset: id })} />
      )}
    </div>
  );
  const kept = (id: string) => ({ value: id, forceMount: true as const, hidden: tab !== id });

  const tabClass =
    'rounded-md px-3 py-1.5 text-sm text-slate-400 outline-none hover:text-slate-100 focus-visible:ring-2 focus-visible:ring-gold/70 data-[state=active]:bg-gold/15 data-[state=active]:text-gold-light';

  return (
    <div className="flex flex-col gap-5 p-8">
      <header className="flex items-start gap-4">
        <div className="min-w-0 flex-1">
          <h1 className="font-heading text-3xl tracking-wide text-gold-light">{t('graphics.title')}</h1>
          <p className="mt-1 text-sm text-slate-400">{t('graphics.subtitle')}</p>
          <div className="mt-3 flex flex-wrap gap-2">
            {installed && <Chip tone="plain">{t('graphics.version', { version: installed })}</Chip>}
            {on && installed && settings && (
              <Chip tone={running ? 'success' : 'blue'}>{t(running ? 'graphics.liveRunning' : 'graphics.live')}</Chip>
            )}
            {on && installed && update && <Chip tone="gold">{t('graphics.updateReady', { version: update.to ?? '' })}</Chip>}
          </div>
        </div>
        {installed && (
          <div className="flex shrink-0 items-center gap-3">
            <DropdownMenu.Root>
              <DropdownMenu.Trigger
                disabled={!maintenanceEnabled({ busy, running, working: working !== null })}
                aria-label={t('graphics.more')}
                title={t('graphics.more')}
                className={`flex h-8 w-8 items-center justify-center rounded-md border border-white/10 text-slate-300 outline-none hover:border-gold/40 focus-visible:ring-2 focus-visible:ring-gold/70 ${
                  working ? '' : 'disabled:opacity-40'
                }`}
              >
                {working ? <Spinner size={14} /> : <MoreHorizontal size={16} aria-hidden />}
              </DropdownMenu.Trigger>
              <DropdownMenu.Portal>
                <DropdownMenu.Content align="end" sideOffset={4} className="floating z-50 min-w-44 rounded-md p-1 shadow-xl">
                  <DropdownMenu.Item
                    onSelect={() => void run('rollback', steps.rollback)}
                    className="cursor-default rounded px-3 py-1.5 text-sm text-slate-200 outline-none data-[highlighted]:bg-white/10"
                  >
                    {t('settings.rollback')}
                  </DropdownMenu.Item>
                  <DropdownMenu.Item
                    onSelect={() => setUninstalling(true)}
                    className="cursor-default rounded px-3 py-1.5 text-sm text-red-400 outline-none data-[highlighted]:bg-red-500/15"
                  >
                    {t('settings.uninstall')}
                  </DropdownMenu.Item>
                </DropdownMenu.Content>
              </DropdownMenu.Portal>
            </DropdownMenu.Root>
            <Tip text={t('graphics.switchHint')}>
              <label className="flex cursor-pointer items-center gap-2 rounded-full border border-white/10 px-3 py-1.5">
                <Switch checked={on} onCheckedChange={(c) => void switchTo(c)} label={t('graphics.title')} />
                <span className={`text-sm ${on ? 'text-gold-light' : 'text-slate-400'}`}>{t(on ? 'graphics.on' : 'graphics.off')}</span>
              </label>
            </Tip>
          </div>
        )}
      </header>
      {!installed && <InstallPanel />}
      {installed && !on && <p className="text-sm text-slate-400">{t('graphics.offHint')}</p>}
      <Tabs.Root value={tab} onValueChange={setTab} className="flex flex-col gap-4">
        <Tabs.List className="flex w-fit gap-1 rounded-lg border border-white/10 bg-white/[0.03] p-1">
          <Tabs.Trigger value="presets" className={tabClass}>{t('graphics.tab.presets')}</Tabs.Trigger>
          <Tabs.Trigger value="all" className={tabClass}>{t('graphics.tab.all')}</Tabs.Trigger>
          <Tabs.Trigger value="compare" className={tabClass}>{t('graphics.tab.compare')}</Tabs.Trigger>
          <Tabs.Trigger value="reports" className={tabClass}>{t('graphics.tab.reports')}</Tabs.Trigger>
        </Tabs.List>
        <Tabs.Content {...kept('presets')} className="outline-none">
          {view(false)}
        </Tabs.Content>
        <Tabs.Content {...kept('all')} className="outline-none">
          {opened.has('all') && view(true)}
        </Tabs.Content>
        <Tabs.Content {...kept('compare')} className={`flex flex-col gap-3 outline-none ${on ? '' : 'opacity-60'}`}>
          {opened.has('compare') && (
            <>
              {/* The scene list and the hint stay in view in the smallest window. */}
              <CompareCarousel height="min(380px, calc(100vh - 340px))" />
              <p className="text-center text-xs text-slate-400">{t('graphics.compareHint')}</p>
            </>
          )}
        </Tabs.Content>
        <Tabs.Content value="reports" className={`outline-none ${on ? '' : 'opacity-60'}`}>
          {tab === 'reports' && <ReportsTab />}
        </Tabs.Content>
      </Tabs.Root>
      <ConfirmDialog
        open={uninstalling}
        onOpenChange={setUninstalling}
        title={t('settings.uninstall')}
        text={t('settings.uninstallConfirm')}
        cancel={t('common.cancel')}
        confirm={t('settings.uninstall')}
        danger
        onConfirm={() => {
          setUninstalling(false);
          void run('uninstall', () => steps.uninstall(false));
        }}
      />
    </div>
  );
}
