// The application's identity ("app" facility).

import { facility } from './invoke';

const call = facility('app');

export const getVersion = () => call<string>('version');
/** The kind of installed package; null when the application runs from a plain folder. */
export const getBundleType = () => call<string | null>('bundle_type');
