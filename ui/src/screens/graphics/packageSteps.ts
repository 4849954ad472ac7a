import { launcherApi } from '../../api/launcher';
import { useI18n } from '../../i18n/I18nProvider';
import { useLauncherActions } from '../../state/LauncherProvider';

/** The package's rollback and uninstall, as the graphics and the settings screens both run them
 * (through `useActionRunner`); each resolves with its success text, or null for none. */
export function usePackageSteps() {
  const { t } = useI18n();
  const { setPrefs } = useLauncherActions();
  return {
    rollback: async () => {
      const version = await launcherApi.rollbackEmberlith();
      return version ? t('settings.rolledBack', { version }) : null;
    },
    /** The settings screen also switches the package off; a failed switch is reported on its own
     * and the removal then claims no success. */
    uninstall: async (switchOff: boolean) => {
      await launcherApi.uninstallEmberlith();
      if (switchOff && !(await setPrefs({ emberlith: false }))) {
        return null;
      }
      return t('step.done');
    },
  };
}
