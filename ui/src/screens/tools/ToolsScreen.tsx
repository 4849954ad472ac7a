import { Compass } from 'lucide-react';
import { ScreenPlaceholder } from '../../components/ScreenPlaceholder';

export function ToolsScreen() {
  return <ScreenPlaceholder titleKey="nav.tools" icon={Compass} />;
}
