import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import type { LauncherStatus } from '../api/types';
import type { ScreenId } from '../screens';
import { useLauncher } from './LauncherProvider';
import { useSelfUpdate, type SelfUpdate } from './selfUpdate';

export type { ScreenId };

export interface NewsTarget {
  tab: 'announcements' | 'changelog';
  id: string | number;
}

export type AssistantFlag = 'undecided' | 'shown' | 'hidden';

export interface FrameValue {
  screen: ScreenId;
  newsTarget: NewsTarget | null;
  /** Switches the screen; only the news screen takes a target. */
  go(screen: ScreenId, target?: NewsTarget): void;
  assistant: AssistantFlag;
  /** Whether the assistant was opened to change the game folder rather than at first start. */
  assistantForFolder: boolean;
  /** Shows the assistant again to choose a new game folder. */
  onGameFolder(): void;
  /** The assistant is done. */
  hideAssistant(): void;
  update: SelfUpdate;
}

const FrameContext = createContext<FrameValue | null>(null);

export function useFrame(): FrameValue {
  const value = useContext(FrameContext);
  if (!value) {
    throw new Error('useFrame outside FrameProvider');
  }
  return value;
}

/** Whether the first status calls for the first-start assistant. */
export function needsAssistant(status: LauncherStatus): boolean {
  return !status.prefs.gameDir || status.game?.problem === 'missing';
}

export function FrameProvider({ children }: { children: ReactNode }) {
  const { status, busy } = useLauncher();
  const [screen, setScreen] = useState<ScreenId>('play');
  const [newsTarget, setNewsTarget] = useState<NewsTarget | null>(null);
  const [assistant, setAssistant] = useState<AssistantFlag>('undecided');
  const [assistantForFolder, setAssistantForFolder] = useState(false);
  const update = useSelfUpdate(status, busy);

  // Decided once, at the first status.
  useEffect(() => {
    if (status && assistant === 'undecided') {
      setAssistant(needsAssistant(status) ? 'shown' : 'hidden');
    }
  }, [status, assistant]);

  const go = useCallback((next: ScreenId, target?: NewsTarget) => {
    setNewsTarget(next === 'news' && target ? target : null);
    setScreen(next);
  }, []);
  const onGameFolder = useCallback(() => {
    setAssistantForFolder(true);
    setAssistant('shown');
  }, []);
  const hideAssistant = useCallback(() => {
    setAssistantForFolder(false);
    setAssistant('hidden');
  }, []);

  const value = useMemo(
    () => ({ screen, newsTarget, go, assistant, assistantForFolder, onGameFolder, hideAssistant, update }),
    [screen, newsTarget, go, assistant, assistantForFolder, onGameFolder, hideAssistant, update],
  );
  return <FrameContext.Provider value={value}>{children}</FrameContext.Provider>;
}
