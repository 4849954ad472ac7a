import { LoaderCircle } from 'lucide-react';

export function Spinner({ size = 28, className = '' }: { size?: number; className?: string }) {
  return <LoaderCircle size={size} className={`animate-spin text-gold ${className}`} aria-hidden />;
}
