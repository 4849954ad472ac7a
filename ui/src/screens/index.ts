import { BookOpen, Compass, Gem, Newspaper, Settings, Sparkles, Swords, type LucideIcon } from 'lucide-react';
import type { ComponentType } from 'react';
import { PlayScreen } from './play/PlayScreen';
import { NewsScreen } from './news/NewsScreen';
import { GraphicsScreen } from './graphics/GraphicsScreen';
import { ShopScreen } from './shop/ShopScreen';
import { ToolsScreen } from './tools/ToolsScreen';
import { GuideScreen } from './guide/GuideScreen';
import { SettingsScreen } from './settings/SettingsScreen';

export interface ScreenEntry {
  id: string;
  icon: LucideIcon;
  Component: ComponentType;
  /** Left out of the rail on a Mac. */
  notOnMac?: boolean;
}

// The rail's entries in order; a screen is added with one entry here (its label is nav.<id>).
export const screens = [
  { id: 'play', icon: Swords, Component: PlayScreen },
  { id: 'news', icon: Newspaper, Component: NewsScreen },
  { id: 'graphics', icon: Sparkles, Component: GraphicsScreen, notOnMac: true },
  { id: 'shop', icon: Gem, Component: ShopScreen },
  { id: 'tools', icon: Compass, Component: ToolsScreen },
  { id: 'guide', icon: BookOpen, Component: GuideScreen, notOnMac: true },
  { id: 'settings', icon: Settings, Component: SettingsScreen },
] as const satisfies readonly ScreenEntry[];

export type ScreenId = (typeof screens)[number]['id'];

export function railScreens(mac: boolean): readonly ScreenEntry[] {
  return screens.filter((s: ScreenEntry) => !(mac && s.notOnMac));
}
