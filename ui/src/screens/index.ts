import { BookOpen, Compass, Gem, Newspaper, Settings, Sparkles, Swords, type LucideIcon } from 'lucide-react';
import { lazy, type ComponentType } from 'react';
import { PlayScreen } from './play/PlayScreen';

// Every screen but the first is a chunk of its own, fetched when it is first opened, so the play
// screen's first paint parses none of them.
const NewsScreen = lazy(() => import('./news/NewsScreen').then((m) => ({ default: m.NewsScreen })));
const GraphicsScreen = lazy(() => import('./graphics/GraphicsScreen').then((m) => ({ default: m.GraphicsScreen })));
const ShopScreen = lazy(() => import('./shop/ShopScreen').then((m) => ({ default: m.ShopScreen })));
const ToolsScreen = lazy(() => import('./tools/ToolsScreen').then((m) => ({ default: m.ToolsScreen })));
const GuideScreen = lazy(() => import('./guide/GuideScreen').then((m) => ({ default: m.GuideScreen })));
const SettingsScreen = lazy(() => import('./settings/SettingsScreen').then((m) => ({ default: m.SettingsScreen })));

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
