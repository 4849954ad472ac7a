import { Toast } from 'radix-ui';
import { X } from 'lucide-react';
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';
import { useI18n } from '../i18n/I18nProvider';

export type ToastTone = 'success' | 'danger' | 'primary';

export interface ToastInput {
  title: string;
  description?: string;
  tone: ToastTone;
}

interface ShownToast extends ToastInput {
  id: number;
}

const ToastContext = createContext<((toast: ToastInput) => void) | null>(null);

export function useToast(): (toast: ToastInput) => void {
  const show = useContext(ToastContext);
  if (!show) {
    throw new Error('useToast outside ToastProvider');
  }
  return show;
}

const toneClass: Record<ToastTone, string> = {
  success: 'border-emerald-500/50 before:bg-emerald-400',
  danger: 'border-red-500/50 before:bg-red-400',
  primary: 'border-blue/50 before:bg-blue',
};

let nextId = 1;

const ShownContext = createContext<{ toasts: ShownToast[]; drop: (id: number) => void }>({ toasts: [], drop: () => undefined });

/** Holds the toasts; `ToastRegion`, inside the page's language, shows them. */
export function ToastProvider({ children }: { children: ReactNode }) {
  const [toasts, setToasts] = useState<ShownToast[]>([]);
  const show = useCallback((toast: ToastInput) => setToasts((list) => [...list, { ...toast, id: nextId++ }]), []);
  const drop = useCallback((id: number) => setToasts((list) => list.filter((t) => t.id !== id)), []);
  const shown = useMemo(() => ({ toasts, drop }), [toasts, drop]);

  return (
    <ToastContext.Provider value={show}>
      <ShownContext.Provider value={shown}>{children}</ShownContext.Provider>
    </ToastContext.Provider>
  );
}

export function ToastRegion() {
  const { t } = useI18n();
  const { toasts, drop } = useContext(ShownContext);
  return (
    <Toast.Provider duration={6000} swipeDirection="right" label={t('toasts.region')}>
      {toasts.map((toast) => (
        <Toast.Root
          key={toast.id}
          data-tone={toast.tone}
          onOpenChange={(open) => !open && drop(toast.id)}
          className={`floating relative flex items-start gap-3 overflow-hidden rounded-lg py-3 pr-3 pl-5 shadow-xl before:absolute before:inset-y-0 before:left-0 before:w-1 ${toneClass[toast.tone]}`}
        >
          <div className="min-w-0 flex-1">
            <Toast.Title className="text-sm leading-snug text-slate-100">{toast.title}</Toast.Title>
            {toast.description && (
              <Toast.Description className="mt-1 text-xs break-words text-slate-400">{toast.description}</Toast.Description>
            )}
          </div>
          <Toast.Close className="rounded p-0.5 text-slate-400 hover:text-slate-100" aria-label={t('home.noticeClose')}>
            <X size={14} aria-hidden />
          </Toast.Close>
        </Toast.Root>
      ))}
      <Toast.Viewport
        label={t('toasts.region')}
        className="fixed right-4 bottom-4 z-[60] flex w-[360px] max-w-[calc(100vw-32px)] flex-col gap-2 outline-none"
      />
    </Toast.Provider>
  );
}
