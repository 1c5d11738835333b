// What the main window shows while its frame or the project list is still on the way.

import { useTranslation } from 'react-i18next';

export function AppLoading() {
  const { t } = useTranslation('projects');
  return (
    <div className="lq-app lq-app-loading" role="status">
      {t('loading.opening')}
    </div>
  );
}
