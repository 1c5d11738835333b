// The dictionary namespaces and the sets each page loads at start.

export const NAMESPACES = [
  'common',
  'shell',
  'app',
  'projects',
  'settings',
  'native',
  'editor',
  'inspector',
  'data',
  'messages',
  'export',
  'recorder',
] as const;

export type Namespace = (typeof NAMESPACES)[number];

export const mainNamespaces: readonly Namespace[] = ['common', 'shell', 'app', 'projects', 'settings', 'native'];
export const recorderSettingsNamespaces: readonly Namespace[] = ['recorder', 'settings', 'native', 'common'];
export const exportNamespaces: readonly Namespace[] = ['export', 'common', 'messages'];
export const recorderWindowNamespaces: readonly Namespace[] = ['recorder', 'native', 'common'];
export const smallPageNamespaces: readonly Namespace[] = ['native'];
