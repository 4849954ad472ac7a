import { Sparkles } from 'lucide-react';
import { ScreenPlaceholder } from '../../components/ScreenPlaceholder';

export function GraphicsScreen() {
  return <ScreenPlaceholder titleKey="nav.graphics" icon={Sparkles} />;
}
