import { Select as RadixSelect } from 'radix-ui';
import { Check, ChevronDown } from 'lucide-react';

export interface SelectOption {
  value: string;
  label: string;
}

/** A drop-down list drawn by the page: the engine's own pop-up is light and out of the theme. A
 * value that is none of the options selects nothing. */
export function Select({
  value,
  options,
  onChange,
  label,
  id,
  small = false,
  placeholder,
  className = '',
}: {
  value: string;
  options: readonly SelectOption[];
  onChange: (value: string) => void;
  label?: string;
  id?: string;
  /** The size of the settings editor's rows. */
  small?: boolean;
  /** What the closed list shows when no option is selected. */
  placeholder?: string;
  className?: string;
}) {
  const text = small ? 'text-xs' : 'text-sm';
  const chosen = options.find((o) => o.value === value);
  return (
    <RadixSelect.Root value={chosen ? value : ''} onValueChange={onChange}>
      <RadixSelect.Trigger
        id={id}
        aria-label={label}
        className={`flex items-center justify-between gap-2 rounded-md border border-white/15 bg-night/70 text-left text-slate-100 outline-none hover:border-gold/40 focus-visible:border-gold/70 focus-visible:ring-2 focus-visible:ring-gold/40 ${
          small ? 'h-8 px-3' : 'px-3 py-1.5'
        } ${text} ${className}`}
      >
        <span className="truncate">
          <RadixSelect.Value placeholder={placeholder}>{chosen?.label}</RadixSelect.Value>
        </span>
        <ChevronDown size={14} className="shrink-0 text-slate-400" aria-hidden />
      </RadixSelect.Trigger>
      <RadixSelect.Portal>
        <RadixSelect.Content
          position="popper"
          sideOffset={4}
          collisionPadding={8}
          className={`floating z-50 ${text} max-h-[var(--radix-select-content-available-height)] min-w-[var(--radix-select-trigger-width)] overflow-hidden rounded-md p-1 shadow-xl`}
        >
          <RadixSelect.Viewport>
            {options.map((o) => (
              <RadixSelect.Item
                key={o.value}
                value={o.value}
                className="flex cursor-default items-center gap-2 rounded px-2 py-1.5 text-slate-200 outline-none data-[highlighted]:bg-gold/20 data-[state=checked]:text-gold-light"
              >
                <RadixSelect.ItemText>{o.label}</RadixSelect.ItemText>
                <RadixSelect.ItemIndicator className="ml-auto">
                  <Check size={12} aria-hidden />
                </RadixSelect.ItemIndicator>
              </RadixSelect.Item>
            ))}
          </RadixSelect.Viewport>
        </RadixSelect.Content>
      </RadixSelect.Portal>
    </RadixSelect.Root>
  );
}
