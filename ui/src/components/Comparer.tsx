import { ChevronLeft, ChevronRight } from 'lucide-react';
import { useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { useI18n } from '../i18n/I18nProvider';
import { useVisitStart } from '../state/visit';

export const compareScenes = ['02', '41', '29', '07', '31', '33', '27', '03', '42', '15'];
const picture = (scene: string, side: 'before' | 'after') => `/compare/${scene}-${side}.webp`;

/** The same place without and with the package: the "before" picture shows left of the line at
 * `position` (0 to 1). */
export function Comparer({
  scene,
  height = 360,
  position,
  onPosition,
}: {
  scene: string;
  /** Pixels, or any CSS length. */
  height?: number | string;
  position: number;
  onPosition: (position: number) => void;
}) {
  const { t } = useI18n();
  const frame = useRef<HTMLDivElement>(null);
  const clamp = (p: number) => Math.min(1, Math.max(0, p));
  const follow = (e: PointerEvent) => {
    const box = frame.current!.getBoundingClientRect();
    onPosition(clamp((e.clientX - box.left) / box.width));
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'ArrowLeft' || e.key === 'ArrowRight') {
      e.preventDefault();
      onPosition(clamp(Math.round((position + (e.key === 'ArrowLeft' ? -0.05 : 0.05)) * 100) / 100));
    }
  };
  return (
    <div
      ref={frame}
      role="slider"
      tabIndex={0}
      aria-label={t('graphics.compareHint')}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(position * 100)}
      onKeyDown={onKey}
      onPointerDown={(e) => {
        e.currentTarget.setPointerCapture(e.pointerId);
        follow(e);
      }}
      onPointerMove={(e) => e.currentTarget.hasPointerCapture(e.pointerId) && follow(e)}
      className="relative w-full cursor-ew-resize touch-none overflow-hidden rounded-xl bg-panel outline-none focus-visible:ring-2 focus-visible:ring-gold/70"
      style={{ height }}
    >
      <img src={picture(scene, 'after')} alt="" draggable={false} className="absolute inset-0 h-full w-full object-cover" />
      <img
        src={picture(scene, 'before')}
        alt=""
        draggable={false}
        className="absolute inset-0 h-full w-full object-cover"
        style={{ clipPath: `inset(0 ${(1 - position) * 100}% 0 0)` }}
      />
      <div className="absolute inset-y-0 w-0.5 -translate-x-1/2 bg-gold shadow-[0_0_8px_rgb(0_0_0/0.6)]" style={{ left: `${position * 100}%` }}>
        <div className="absolute top-1/2 left-1/2 flex h-8 w-8 -translate-x-1/2 -translate-y-1/2 items-center justify-center rounded-full border-2 border-gold bg-night/80 text-gold">
          <ChevronLeft size={12} aria-hidden />
          <ChevronRight size={12} aria-hidden />
        </div>
      </div>
      <span className="absolute top-3 left-3 rounded-full bg-night/70 px-2.5 py-0.5 text-xs text-slate-200">{t('graphics.before')}</span>
      <span className="absolute top-3 right-3 rounded-full bg-night/70 px-2.5 py-0.5 text-xs text-gold-light">{t('graphics.after')}</span>
    </div>
  );
}

/** The comparer with previous and next buttons over the scenes, and thumbnails or, in the
 * compact form, dots. Each visit of the screen starts on the first scene, the line in the middle. */
export function CompareCarousel({ height, compact }: { height?: number | string; compact?: boolean }) {
  const { t } = useI18n();
  const [index, setIndex] = useState(0);
  const [position, setPosition] = useState(0.5);
  useVisitStart(() => {
    setIndex(0);
    setPosition(0.5);
  });
  const count = compareScenes.length;
  const step = (by: number) => setIndex((i) => (i + by + count) % count);
  const nav = (label: string, by: number, Icon: typeof ChevronLeft) => (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={() => step(by)}
      className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full bg-white/5 text-slate-300 outline-none hover:bg-white/10 hover:text-gold-light focus-visible:ring-2 focus-visible:ring-gold/70"
    >
      <Icon size={18} aria-hidden />
    </button>
  );
  return (
    <div className="flex flex-col gap-3">
      <div className="flex items-center gap-2">
        {nav(t('graphics.previous'), -1, ChevronLeft)}
        <div className="min-w-0 flex-1">
          <Comparer scene={compareScenes[index]} height={height} position={position} onPosition={setPosition} />
        </div>
        {nav(t('graphics.next'), 1, ChevronRight)}
      </div>
      <div className={`flex justify-center ${compact ? 'gap-1.5' : 'gap-2'}`}>
        {compareScenes.map((scene, i) => {
          const label = `${i + 1} / ${count}`;
          const current = i === index;
          return (
            <button
              key={scene}
              type="button"
              aria-label={label}
              aria-current={current}
              onClick={() => setIndex(i)}
              className={`outline-none focus-visible:ring-2 focus-visible:ring-gold/70 ${
                compact
                  ? `h-1.5 rounded-full ${current ? 'w-5 bg-gold' : 'w-1.5 bg-white/25 hover:bg-white/50'}`
                  : `h-10 w-16 overflow-hidden rounded-md border-2 ${current ? 'border-gold' : 'border-transparent opacity-60 hover:opacity-100'}`
              }`}
            >
              {!compact && <img src={picture(scene, 'after')} alt="" draggable={false} className="h-full w-full object-cover" />}
            </button>
          );
        })}
      </div>
    </div>
  );
}
