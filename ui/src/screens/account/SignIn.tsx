import { Dialog } from 'radix-ui';
import { createContext, useCallback, useContext, useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { launcherApi } from '../../api/launcher';
import { mapError } from '../../api/errors';
import { quietButtonClass } from '../../components/buttons';
import { Spinner } from '../../components/Spinner';
import { useI18n } from '../../i18n/I18nProvider';
import { errorText, serviceHost } from '../../shell/bridge';
import { useLauncherActions } from '../../state/LauncherProvider';

const OpenContext = createContext<(() => void) | null>(null);

/** Opens the sign-in dialog. */
export function useSignIn(): () => void {
  const open = useContext(OpenContext);
  if (!open) {
    throw new Error('useSignIn outside SignInProvider');
  }
  return open;
}

/** Whether the form may be sent. */
export function canSubmit(name: string, password: string, codeStep: boolean, code: string): boolean {
  return name.trim() !== '' && password !== '' && (!codeStep || /^\d{6}$/.test(code));
}

const inputClass =
  'w-full rounded-md border border-white/15 bg-night/70 px-3 py-2 text-sm text-slate-100 outline-none ' +
  'placeholder:text-slate-400 focus-visible:border-gold/70 focus-visible:ring-2 focus-visible:ring-gold/40 ' +
  'read-only:opacity-60';

function SignInDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useI18n();
  const { setStatus } = useLauncherActions();
  const [name, setName] = useState('');
  const [password, setPassword] = useState('');
  const [code, setCode] = useState('');
  const [codeStep, setCodeStep] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const nameRef = useRef<HTMLInputElement>(null);
  const codeRef = useRef<HTMLInputElement>(null);

  // The name stays for the next time; everything else starts over.
  const close = () => {
    setPassword('');
    setCode('');
    setCodeStep(false);
    setError(null);
    onClose();
  };

  useEffect(() => {
    if (codeStep) {
      codeRef.current?.focus();
    }
  }, [codeStep]);

  const ready = canSubmit(name, password, codeStep, code) && !sending;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!ready) {
      return;
    }
    setSending(true);
    try {
      const status = await launcherApi.accountLogin(name, password, codeStep ? code : null);
      setStatus(status);
      close();
    } catch (err) {
      if (errorText(err).startsWith('totpRequired|')) {
        setCodeStep(true);
        setError(null);
      } else {
        setError(mapError(err, t, serviceHost()).text);
      }
    } finally {
      setSending(false);
    }
  };

  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-night/70 backdrop-blur-sm" />
        <Dialog.Content
          className="floating fixed top-1/2 left-1/2 z-50 w-[400px] max-w-[calc(100vw-2rem)] -translate-x-1/2 -translate-y-1/2 rounded-xl p-6"
          onOpenAutoFocus={(e) => {
            e.preventDefault();
            nameRef.current?.focus();
          }}
        >
          <Dialog.Title className="font-heading text-xl text-gold-light">{t('signin.title')}</Dialog.Title>
          <Dialog.Description className="mt-1 text-sm text-slate-400">{t('signin.subtitle')}</Dialog.Description>
          <form className="mt-5 flex flex-col gap-3" onSubmit={(e) => void submit(e)}>
            <label className="flex flex-col gap-1 text-xs text-slate-300">
              {t('signin.username')}
              <input
                ref={nameRef}
                className={inputClass}
                value={name}
                onChange={(e) => setName(e.target.value)}
                placeholder={t('settings.accountPlaceholder')}
                autoComplete="username"
                spellCheck={false}
                readOnly={codeStep}
              />
            </label>
            <label className="flex flex-col gap-1 text-xs text-slate-300">
              {t('signin.password')}
              <input
                className={inputClass}
                type="password"
                value={password}
                onChange={(e) => setPassword(e.target.value)}
                placeholder="••••••••"
                autoComplete="current-password"
                readOnly={codeStep}
              />
            </label>
            {codeStep && (
              <label className="flex flex-col gap-1 text-xs text-slate-300">
                {t('signin.code')}
                <input
                  ref={codeRef}
                  className={`${inputClass} pl-[0.5em] text-center font-mono text-lg tracking-[0.5em]`}
                  value={code}
                  onChange={(e) => setCode(e.target.value.replace(/\D/g, '').slice(0, 6))}
                  placeholder="000000"
                  inputMode="numeric"
                  autoComplete="one-time-code"
                  maxLength={6}
                />
                <span className="text-slate-400">{t('signin.codeHint')}</span>
              </label>
            )}
            {error && (
              <p role="alert" className="text-sm text-red-400">
                {error}
              </p>
            )}
            <p className="text-xs text-slate-400">{t('signin.safety')}</p>
            <div className="mt-2 flex justify-end gap-2">
              <button
                type="button"
                onClick={close}
                className={quietButtonClass}
              >
                {t('common.cancel')}
              </button>
              <button
                type="submit"
                disabled={!ready}
                className="play-button flex items-center gap-2 rounded-md px-4 py-2 text-sm disabled:opacity-40"
              >
                {sending && <Spinner size={14} className="text-night" />}
                {t('signin.submit')}
              </button>
            </div>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

/** Holds the one sign-in dialog that the account menu, the character card, the shop and the
 * settings open. */
export function SignInProvider({ children }: { children: ReactNode }) {
  const [open, setOpen] = useState(false);
  const show = useCallback(() => setOpen(true), []);
  const hide = useCallback(() => setOpen(false), []);
  return (
    <OpenContext.Provider value={show}>
      {children}
      <SignInDialog open={open} onClose={hide} />
    </OpenContext.Provider>
  );
}
