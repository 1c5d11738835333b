// The recorder's sentences for code outside a component (the record flow's store, the take engine's
// failures): read from the page's "recorder" dictionary in the page's language when they are said.

import { i18n } from '../i18n/localization';

export const recorderText = (key: string): string => i18n.t(key, { ns: 'recorder' });
