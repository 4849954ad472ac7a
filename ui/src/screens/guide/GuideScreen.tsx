import { BookOpen } from 'lucide-react';
import { ScreenPlaceholder } from '../../components/ScreenPlaceholder';

export function GuideScreen() {
  return <ScreenPlaceholder titleKey="nav.guide" icon={BookOpen} />;
}
