// The application's identity ("app" facility).

import { facility } from './invoke';

const call = facility('app');

export const getName = () => call<string>('name');
export const getVersion = () => call<string>('version');
export const getIdentifier = () => call<string>('identifier');
/** The kind of installed package; null when the application runs from a plain folder. */
export const getBundleType = () => call<string | null>('bundle_type');
