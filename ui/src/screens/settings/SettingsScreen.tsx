import { Settings } from 'lucide-react';
import { ScreenPlaceholder } from '../../components/ScreenPlaceholder';

export function SettingsScreen() {
  return <ScreenPlaceholder titleKey="nav.settings" icon={Settings} />;
}
