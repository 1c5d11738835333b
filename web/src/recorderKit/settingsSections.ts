// The sections of the recorder's settings card, in their order: the card shows them, and the
// recorder bar's assistant commands accept only these when asked to open the card at one.

export const SETTINGS_SECTIONS = ['general', 'drawing', 'video', 'camera', 'audio', 'file', 'shortcuts'] as const;
export type SettingsSectionId = (typeof SETTINGS_SECTIONS)[number];
