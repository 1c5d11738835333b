// The sections of the settings dialog, the section an opener asks for, and the search over the
// sections' labels and keywords (English keywords count in every language).

export const SETTINGS_SECTIONS = ['general', 'editing', 'transcription', 'frames', 'about', 'contact'] as const;
export type SettingsSection = (typeof SETTINGS_SECTIONS)[number];

export interface OpenedSection {
  section: SettingsSection;
  /** Scroll the reset block into view. */
  showReset: boolean;
}

/** "canvas" opens Editing, "reset" opens General at the reset block; anything unknown, General. */
export function openedSection(requested: string | null): OpenedSection {
  if (requested === 'reset') return { section: 'general', showReset: true };
  if (requested === 'canvas') return { section: 'editing', showReset: false };
  const known = (SETTINGS_SECTIONS as readonly string[]).includes(requested ?? '');
  return { section: known ? (requested as SettingsSection) : 'general', showReset: false };
}

export interface SectionTexts {
  label: string;
  keywords: string;
  englishKeywords: string;
}

/** The sections whose label or keywords contain the query; every section for a blank query. */
export function matchingSections<S extends string>(
  query: string,
  sections: readonly S[],
  texts: (section: S) => SectionTexts,
): S[] {
  const wanted = query.trim().toLowerCase();
  if (!wanted) return [...sections];
  return sections.filter((section) => {
    const { label, keywords, englishKeywords } = texts(section);
    return [label, keywords, englishKeywords].some((text) => text.toLowerCase().includes(wanted));
  });
}

/** The current section while it matches, else the first match. */
export const shownSection = <S extends string>(current: S, matches: readonly S[]): S | null =>
  matches.includes(current) ? current : (matches[0] ?? null);
