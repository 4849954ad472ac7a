import {
  AlertTriangle,
  CheckCircle2,
  FileText,
  FolderOpen,
  Globe,
  MessageCircle,
  RefreshCw,
  RotateCcw,
  Trash2,
  Wrench,
} from 'lucide-react';
import { RadioGroup } from 'radix-ui';
import { useState, type ReactNode } from 'react';
import { launcherApi, launcherUpdate } from '../../api/launcher';
import { useActionRunner, useErrorToast } from '../../components/actions';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { openUrl } from '../../components/links';
import { PathText } from '../../components/PathText';
import { ProgressBar } from '../../components/ProgressBar';
import { Row, Section, fieldClass } from '../../components/Section';
import { Select } from '../../components/Select';
import { buttonClass, dangerButtonClass } from '../../components/buttons';
import { Spinner } from '../../components/Spinner';
import { Switch } from '../../components/Switch';
import { useToast } from '../../components/Toasts';
import { useI18n } from '../../i18n/I18nProvider';
import { readyLanguages } from '../../i18n/languages';
import { pickApp, serviceOrigin } from '../../shell/bridge';
import { isMac } from '../../shell/platform';
import { dispatchLauncherError } from '../../state/events';
import { useFrame } from '../../state/FrameProvider';
import { useLauncher, useProgress } from '../../state/LauncherProvider';
import { realmName } from '../account/links';
import { useSignIn } from '../account/SignIn';
import { useSignOut } from '../account/useAccount';
import { usePackageSteps } from '../graphics/packageSteps';
import { chatInvite } from './links';
import {
  AFTER_PLAY,
  CHANNELS,
  SPEED_LIMITS,
  accountNameToSave,
  appName,
  checkSummary,
  chosenLimit,
  limitLabel,
  maintenanceEnabled,
} from './model';

/** The launcher's own download, while the About section's check installs a new version. */
function LauncherDownload() {
  const { bytes } = useI18n();
  const p = useProgress();
  if (p?.step !== 'launcher' || p.total <= 0) {
    return null;
  }
  return (
    <span className="flex w-48 flex-col gap-1">
      <ProgressBar share={p.done / p.total} />
      <span className="text-[11px] text-slate-400 tabular-nums">
        {bytes(p.done)} / {bytes(p.total)}
      </span>
    </span>
  );
}

function ActionButton({
  working,
  disabled,
  onClick,
  danger,
  icon,
  children,
}: {
  working: boolean;
  disabled?: boolean;
  onClick: () => void;
  danger?: boolean;
  icon: ReactNode;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      disabled={disabled || working}
      onClick={onClick}
      className={danger ? dangerButtonClass : buttonClass}
    >
      {working ? <Spinner size={14} /> : icon}
      {children}
    </button>
  );
}

function GameFolder() {
  const { t } = useI18n();
  const { status, busy, setPrefs } = useLauncher();
  const { onGameFolder } = useFrame();
  const { prefs, game, running } = status!;
  const ok = game?.ok === true;
  const chooseApp = async () => {
    try {
      const path = await pickApp();
      if (path) {
        await setPrefs({ startWith: path });
      }
    } catch (e) {
      dispatchLauncherError(e);
    }
  };
  return (
    <Section title={t('settings.game')} hint={t('settings.gameHint')}>
      <Row
        label={
          <span className="flex items-center gap-2">
            {ok ? (
              <CheckCircle2 size={16} className="shrink-0 text-emerald-400" aria-hidden />
            ) : (
              <AlertTriangle size={16} className="shrink-0 text-red-400" aria-hidden />
            )}
            {prefs.gameDir ? <PathText path={prefs.gameDir} className="text-[13px]" /> : <span className="font-mono">—</span>}
          </span>
        }
        hint={
          <span className={ok ? '' : 'text-red-400'}>
            {ok ? t('game.ok', { locale: game!.locale ?? '' }) : t(`game.${game?.problem ?? 'noWow'}`)}
          </span>
        }
      >
        <button type="button" className={buttonClass} onClick={() => launcherApi.open('game').catch(dispatchLauncherError)}>
          <FolderOpen size={14} aria-hidden />
          {t('settings.open')}
        </button>
        <button type="button" className={buttonClass} disabled={busy || running} onClick={onGameFolder}>
          {t('settings.change')}
        </button>
      </Row>
      {isMac && (
        <Row
          label={
            <>
              {t('settings.startWith')}
              <span className="ml-2 text-gold-light">
                {prefs.startWith ? appName(prefs.startWith) : t('settings.startWithAuto')}
              </span>
            </>
          }
          hint={t('settings.startWithHint')}
        >
          {prefs.startWith && (
            <button type="button" className={buttonClass} onClick={() => void setPrefs({ startWith: null })}>
              {t('settings.startWithReset')}
            </button>
          )}
          <button type="button" className={buttonClass} onClick={() => void chooseApp()}>
            {t('settings.startWithChoose')}
          </button>
        </Row>
      )}
    </Section>
  );
}

function AccountSection() {
  const { t } = useI18n();
  const { status, setPrefs } = useLauncher();
  const signIn = useSignIn();
  const signOut = useSignOut();
  const { prefs } = status!;
  // What is typed and not yet saved; null shows the saved name.
  const [draft, setDraft] = useState<string | null>(null);

  const saveName = async () => {
    if (draft !== null) {
      const name = accountNameToSave(draft);
      if (name !== prefs.accountName) {
        await setPrefs({ accountName: name });
      }
    }
    setDraft(null);
  };

  return (
    <Section title={t('settings.account')}>
      {prefs.signedInAs ? (
        <>
          <Row label={t('signin.signedInAs', { name: prefs.signedInAs })} hint={t('signin.signedInHint')}>
            <button type="button" className={buttonClass} onClick={() => void signOut()}>
              {t('signin.signOut')}
            </button>
          </Row>
          {!isMac && (
            <Row label={t('signin.auto')} hint={t('signin.autoHint')}>
              <Switch
                label={t('signin.auto')}
                checked={prefs.autoLogin}
                onCheckedChange={(autoLogin) => void setPrefs({ autoLogin })}
              />
            </Row>
          )}
        </>
      ) : (
        <>
          <Row label={t('signin.signInLabel')} hint={t('signin.pitch')}>
            <button type="button" className="play-button rounded-md px-4 py-1.5 text-sm" onClick={signIn}>
              {t('signin.submit')}
            </button>
          </Row>
          <Row label={<label htmlFor="account-name">{t('settings.accountName')}</label>} hint={t('settings.accountHint')}>
            <input
              id="account-name"
              className={`${fieldClass} w-56`}
              value={draft ?? prefs.accountName ?? ''}
              placeholder={t('settings.accountPlaceholder')}
              autoComplete="off"
              spellCheck={false}
              onChange={(e) => setDraft(e.target.value)}
              onBlur={() => void saveName()}
              onKeyDown={(e) => e.key === 'Enter' && e.currentTarget.blur()}
            />
          </Row>
        </>
      )}
    </Section>
  );
}

function LanguageAndAfterPlay() {
  const { t } = useI18n();
  const { status, setPrefs } = useLauncher();
  const { prefs } = status!;
  return (
    <div className="grid grid-cols-2 gap-4">
      <Section title={t('settings.language')}>
        <Select
          label={t('settings.language')}
          className="mt-1 w-full"
          value={prefs.language ?? 'system'}
          options={[{ value: 'system', label: t('settings.systemLanguage') }, ...readyLanguages.map((l) => ({ value: l.id, label: l.name }))]}
          onChange={(id) => void setPrefs({ language: id === 'system' ? null : id })}
        />
      </Section>
      <Section title={t('settings.afterPlay')}>
        <Select
          label={t('settings.afterPlay')}
          className="mt-1 w-full"
          value={prefs.afterPlay}
          options={AFTER_PLAY.map((value) => ({ value, label: t(`settings.afterPlay.${value}`) }))}
          onChange={(afterPlay) => void setPrefs({ afterPlay })}
        />
      </Section>
    </div>
  );
}

const chipClass: Record<string, string> = {
  active: 'border-emerald-500/40 bg-emerald-500/10 text-emerald-300',
  aside: 'border-white/15 bg-white/5 text-slate-300',
};

function Patches() {
  const { t } = useI18n();
  const { status } = useLauncher();
  return (
    <Section title={t('settings.patches')} hint={t('settings.patchesHint')}>
      {status!.patches.map((patch) => (
        <Row
          key={patch.name}
          label={<span className="font-mono text-[13px]">{patch.name}</span>}
          hint={
            patch.realms.map((r) => realmName(status, r)).join(', ') + (patch.version ? ` · ${patch.version}` : '')
          }
        >
          <span
            className={`rounded-full border px-2 py-0.5 text-xs ${
              chipClass[patch.state] ?? 'border-amber-500/40 bg-amber-500/10 text-amber-300'
            }`}
          >
            {t(`settings.patch.${patch.state}`)}
          </span>
        </Row>
      ))}
    </Section>
  );
}

export function SettingsScreen() {
  const { t, bytes } = useI18n();
  const { status, busy, setPrefs, refresh, play } = useLauncher();
  const toast = useToast();
  const failed = useErrorToast();
  const { working, run } = useActionRunner<'repair' | 'rollback' | 'uninstall'>();
  const steps = usePackageSteps();
  const [checking, setChecking] = useState<'check' | 'launcher' | null>(null);
  const [confirmUninstall, setConfirmUninstall] = useState(false);
  if (!status) {
    return null;
  }
  const { prefs, running, emberlith } = status;
  const gameOk = status.game?.ok === true;
  const installed = emberlith.installed;

  const repair = () => {
    // A held version is what the player chose to keep: Repair would change nothing of it.
    if (emberlith.held) {
      toast({ title: t('settings.repairHeld', { version: installed ?? '' }), tone: 'primary' });
      return;
    }
    void run('repair', async () => {
      await launcherApi.repair();
      // The run's own failure shows on the play screen's status line.
      return (await play(false)) ? t('step.done') : null;
    });
  };

  const checkNow = async () => {
    setChecking('check');
    const fresh = await refresh(true);
    setChecking(null);
    if (fresh) {
      toast({ title: t('settings.checked', { result: checkSummary(fresh.pending, t, bytes) }), tone: 'success' });
    }
  };

  const checkLauncher = async () => {
    setChecking('launcher');
    try {
      const version = await launcherUpdate(false);
      if (version) {
        toast({ title: t('home.launcherUpdate', { version }), tone: 'primary' });
        await launcherUpdate(true);
      } else {
        toast({ title: t('settings.launcherCurrent'), tone: 'success' });
      }
    } catch (e) {
      failed(e);
    } finally {
      setChecking(null);
    }
  };

  const enabled = maintenanceEnabled({ busy, running, working: working !== null });

  return (
    <div className="flex flex-col gap-4 p-8">
      <h1 className="font-heading text-3xl tracking-wide text-gold-light">{t('settings.title')}</h1>
      <GameFolder />
      <AccountSection />
      <LanguageAndAfterPlay />
      {status.patches.length > 0 && <Patches />}
      <Section title={t('settings.downloads')}>
        <Row label={t('settings.autoUpdate')} hint={t('settings.autoUpdateHint')}>
          <Switch
            label={t('settings.autoUpdate')}
            checked={prefs.autoUpdate}
            onCheckedChange={(autoUpdate) => void setPrefs({ autoUpdate })}
          />
        </Row>
        <Row label={<label htmlFor="download-limit">{t('settings.limit')}</label>} hint={t('settings.limitHint')}>
          <Select
            id="download-limit"
            className="w-40"
            value={chosenLimit(prefs.downloadLimit)}
            options={SPEED_LIMITS.map((limit) => ({ value: String(limit), label: limitLabel(limit, t, bytes) }))}
            onChange={(limit) => void setPrefs({ downloadLimit: Number(limit) })}
          />
        </Row>
        <Row label={t('settings.check')} hint={t('settings.checkHint')}>
          <ActionButton working={checking === 'check'} onClick={() => void checkNow()} icon={<RefreshCw size={14} aria-hidden />}>
            {t('settings.checkNow')}
          </ActionButton>
        </Row>
      </Section>
      <Section title={t(isMac ? 'settings.channelMac' : 'settings.channel')}>
        <RadioGroup.Root
          value={prefs.channel}
          onValueChange={(channel) => void setPrefs({ channel })}
          aria-label={t(isMac ? 'settings.channelMac' : 'settings.channel')}
          className="grid grid-cols-2 gap-3 pt-1"
        >
          {CHANNELS.map((channel) => (
            <RadioGroup.Item
              key={channel}
              value={channel}
              className={`rounded-lg border p-3 text-left outline-none focus-visible:ring-2 focus-visible:ring-gold/60 ${
                prefs.channel === channel ? 'border-gold bg-gold/10' : 'border-white/15 hover:border-gold/40'
              }`}
            >
              <span className="block text-sm text-slate-100">{t(`settings.channel.${channel}`)}</span>
              <span className="block text-xs text-slate-400">{t(`settings.channel.${channel}Hint`)}</span>
            </RadioGroup.Item>
          ))}
        </RadioGroup.Root>
      </Section>
      <Section title={t('settings.maintenance')}>
        <Row label={t('settings.sendCrashes')} hint={t('settings.sendCrashesHint')}>
          <Switch
            label={t('settings.sendCrashes')}
            checked={prefs.sendCrashes}
            onCheckedChange={(sendCrashes) => void setPrefs({ sendCrashes })}
          />
        </Row>
        <Row label={t('settings.repair')} hint={t('settings.repairHint')}>
          <ActionButton
            working={working === 'repair'}
            disabled={!enabled || !gameOk}
            icon={<Wrench size={14} aria-hidden />}
            onClick={repair}
          >
            {t('settings.repair')}
          </ActionButton>
        </Row>
        {installed && (
          <>
            <Row label={t('settings.rollback')} hint={t('settings.rollbackHint')}>
              <ActionButton
                working={working === 'rollback'}
                disabled={!enabled}
                icon={<RotateCcw size={14} aria-hidden />}
                onClick={() => void run('rollback', steps.rollback)}
              >
                {t('settings.rollback')}
              </ActionButton>
            </Row>
            <Row label={t('settings.uninstall')} hint={t('settings.uninstallHint')}>
              <ActionButton
                working={working === 'uninstall'}
                disabled={!enabled}
                danger
                icon={<Trash2 size={14} aria-hidden />}
                onClick={() => setConfirmUninstall(true)}
              >
                {t('settings.uninstall')}
              </ActionButton>
            </Row>
          </>
        )}
        <Row label={t('settings.logs')}>
          <button type="button" className={buttonClass} onClick={() => launcherApi.open('logs').catch(dispatchLauncherError)}>
            <FileText size={14} aria-hidden />
            {t('settings.open')}
          </button>
        </Row>
      </Section>
      <Section title={t('settings.about')}>
        <div className="flex flex-wrap items-center gap-3 py-2">
          <span className="text-sm text-slate-200">
            {t('settings.launcherVersion', { version: status.launcherVersion })}
            {installed && ` · ${t('graphics.version', { version: installed })}`}
          </span>
          <ActionButton
            working={checking === 'launcher'}
            onClick={() => void checkLauncher()}
            icon={<RefreshCw size={14} aria-hidden />}
          >
            {t('settings.launcherCheck')}
          </ActionButton>
          {checking === 'launcher' && <LauncherDownload />}
          <span className="ml-auto flex gap-2">
            <button type="button" className={buttonClass} onClick={() => openUrl(serviceOrigin())}>
              <Globe size={14} aria-hidden />
              {t('settings.website')}
            </button>
            <button type="button" className={buttonClass} onClick={() => openUrl(chatInvite)}>
              <MessageCircle size={14} aria-hidden />
              {t('settings.discord')}
            </button>
          </span>
        </div>
      </Section>
      <ConfirmDialog
        open={confirmUninstall}
        onOpenChange={setConfirmUninstall}
        title={t('settings.uninstall')}
        text={t('settings.uninstallConfirm')}
        cancel={t('common.cancel')}
        confirm={t('settings.uninstall')}
        danger
        onConfirm={() => {
          setConfirmUninstall(false);
          void run('uninstall', () => steps.uninstall(true));
        }}
      />
    </div>
  );
}
