import { Swords } from 'lucide-react';
import { ScreenPlaceholder } from '../../components/ScreenPlaceholder';

export function PlayScreen() {
  return <ScreenPlaceholder titleKey="nav.play" icon={Swords} />;
}
