import { RotateCw, TriangleAlert } from 'lucide-react';
import { Component, useState, type ReactNode } from 'react';
import { mapError } from '../api/errors';
import { useI18n } from '../i18n/I18nProvider';
import { serviceHost } from '../shell/bridge';
import { useLauncher } from '../state/LauncherProvider';
import { buttonClass } from './buttons';
import { Spinner } from './Spinner';

/** Words on what failed, and a button to try again. */
function FailurePanel({ text, detail, retry, working = false }: { text: string; detail?: string; retry: () => void; working?: boolean }) {
  const { t } = useI18n();
  return (
    <div role="alert" className="flex h-full flex-1 flex-col items-center justify-center gap-3 p-8 text-center">
      <TriangleAlert size={32} className="text-red-400" aria-hidden />
      <p className="max-w-md text-base text-slate-100">{text}</p>
      {detail && (
        <p className="max-w-md truncate text-xs text-slate-400" title={detail}>
          {detail}
        </p>
      )}
      <button type="button" className={`${buttonClass} mt-1`} disabled={working} onClick={retry}>
        {working ? <Spinner size={14} /> : <RotateCw size={14} aria-hidden />}
        {t('home.retry')}
      </button>
    </div>
  );
}

function ScreenFailed({ retry }: { retry: () => void }) {
  const { t } = useI18n();
  return <FailurePanel text={t('error.other')} retry={retry} />;
}

/** A screen that fails to draw takes only itself down: the title bar and the rail stay, so the
 * player can try again, go to another screen or close the window. Each screen has its own, so the
 * others keep drawing. */
export class ScreenBoundary extends Component<{ children: ReactNode }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  render() {
    return this.state.failed ? <ScreenFailed retry={() => this.setState({ failed: false })} /> : this.props.children;
  }
}

/** The first status could not be read: what went wrong, and another try. */
export function StartFailed({ error }: { error: string }) {
  const { t } = useI18n();
  const { refresh, loadSettings } = useLauncher();
  const [working, setWorking] = useState(false);
  const mapped = mapError(error, t, serviceHost());
  const retry = async () => {
    setWorking(true);
    if (await refresh(true)) {
      await loadSettings();
    }
    setWorking(false);
  };
  return <FailurePanel text={mapped.text} detail={mapped.detail} working={working} retry={() => void retry()} />;
}
