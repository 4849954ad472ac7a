import { Minus, X } from 'lucide-react';
import type { ReactNode } from 'react';
import { useI18n } from '../i18n/I18nProvider';
import { AccountMenu } from '../screens/account/AccountMenu';
import { Tip } from './Tip';
import { isMac } from '../shell/platform';
import { windowAction } from '../shell/bridge';
import { useFrame } from '../state/FrameProvider';

function WindowButton({
  label,
  hover,
  onClick,
  children,
}: {
  label: string;
  hover: string;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={onClick}
      className={`pointer-events-auto flex h-7 w-9 items-center justify-center rounded text-slate-400 hover:text-slate-100 ${hover}`}
    >
      {children}
    </button>
  );
}

// The whole bar drags the window: the shell starts the drag on a press whose target itself carries
// `data-drag-region`, so everything but the buttons lets the pointer through to the bar.
export function TitleBar() {
  const { t, spoken } = useI18n();
  const { update } = useFrame();
  const offerUpdate = update.offered !== null && update.installing === null;

  return (
    <header
      data-drag-region
      className="relative z-40 flex h-9 shrink-0 items-center border-b border-white/5 bg-night/80"
      style={{ paddingLeft: isMac ? 78 : 12 }}
    >
      <div className="pointer-events-none flex items-center gap-2">
        <img src="/logo.webp" alt="" className="h-6 w-6" draggable={false} />
        <span className="font-heading text-[13px] tracking-[0.3em] text-gold-light">VESKAROTH</span>
      </div>
      <div className="pointer-events-none ml-auto flex h-full items-center gap-1 pr-1">
        {/* Words wait for the player's language, as the body does. */}
        {spoken && offerUpdate && (
          <Tip text={t('titleBar.updateHint', { version: update.offered })} side="bottom">
            <button
              type="button"
              onClick={update.installNow}
              className="play-button pointer-events-auto mr-2 rounded-full px-3 py-0.5 text-xs"
            >
              {t('titleBar.update')}
            </button>
          </Tip>
        )}
        {spoken && <AccountMenu />}
        {!isMac && (
          <>
            <WindowButton label="Minimise" onClick={() => void windowAction('minimize')} hover="hover:bg-white/10">
              <Minus size={16} />
            </WindowButton>
            <WindowButton label="Close" onClick={() => void windowAction('close')} hover="hover:bg-red-600/80">
              <X size={16} />
            </WindowButton>
          </>
        )}
      </div>
    </header>
  );
}
