import { Newspaper } from 'lucide-react';
import { ScreenPlaceholder } from '../../components/ScreenPlaceholder';

export function NewsScreen() {
  return <ScreenPlaceholder titleKey="nav.news" icon={Newspaper} />;
}
