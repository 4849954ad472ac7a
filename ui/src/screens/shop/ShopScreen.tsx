import { Gem } from 'lucide-react';
import { ScreenPlaceholder } from '../../components/ScreenPlaceholder';

export function ShopScreen() {
  return <ScreenPlaceholder titleKey="nav.shop" icon={Gem} />;
}
