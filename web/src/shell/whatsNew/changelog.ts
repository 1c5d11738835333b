// The release notes' small Markdown dialect: "## <version> — <date>" per release, "### New",
// "### Improved" and "### Fixed" sections, and "- " bullets. Lines of any other shape are ignored.

export interface ReleaseGroup {
  /** Empty for bullets written before any section heading. */
  title: string;
  items: string[];
}

export interface Release {
  version: string;
  date: string | null;
  groups: ReleaseGroup[];
}

// "## [v1.9.0-rc.1] — date": optional "v" and brackets, an optional dash (em, en or hyphen) and date.
const RELEASE = /^##\s+\[?v?(\d+(?:\.\d+)*(?:-[0-9A-Za-z][0-9A-Za-z.]*)?)\]?(?:\s*[—–-]\s*(.*))?$/;
const SECTION = /^###\s+(.+)$/;
const BULLET = /^[-*]\s+(.+)$/;

export function parseChangelog(text: string): Release[] {
  const releases: Release[] = [];
  let release: Release | null = null;
  let group: ReleaseGroup | null = null;
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    const heading = RELEASE.exec(line);
    if (heading) {
      release = { version: heading[1]!, date: heading[2]?.trim() || null, groups: [] };
      releases.push(release);
      group = null;
      continue;
    }
    if (!release) continue;
    const section = SECTION.exec(line);
    if (section) {
      group = { title: section[1]!.trim(), items: [] };
      release.groups.push(group);
      continue;
    }
    const bullet = BULLET.exec(line);
    if (!bullet) continue;
    if (!group) {
      group = { title: '', items: [] };
      release.groups.push(group);
    }
    group.items.push(bullet[1]!.trim());
  }
  for (const r of releases) r.groups = r.groups.filter((g) => g.items.length > 0);
  return releases;
}

function splitVersion(version: string): { parts: number[]; pre: string | null } {
  const bare = version.trim().replace(/^v/, '');
  const dash = bare.indexOf('-');
  const main = dash < 0 ? bare : bare.slice(0, dash);
  const pre = dash < 0 ? null : bare.slice(dash + 1);
  return { parts: main.split('.').map((part) => (/^\d+$/.test(part) ? Number(part) : 0)), pre };
}

/** Negative when a is older than b, 0 when equal, positive when newer. */
export function compareVersions(a: string, b: string): number {
  const x = splitVersion(a);
  const y = splitVersion(b);
  const places = Math.max(3, x.parts.length, y.parts.length);
  for (let i = 0; i < places; i++) {
    const difference = (x.parts[i] ?? 0) - (y.parts[i] ?? 0);
    if (difference !== 0) return Math.sign(difference);
  }
  if (x.pre === y.pre) return 0;
  if (x.pre === null) return 1;
  if (y.pre === null) return -1;
  return x.pre < y.pre ? -1 : 1;
}

/** Splits a bullet into plain and bold runs ("**bold** rest"). */
export function boldRuns(text: string): { text: string; bold: boolean }[] {
  const runs: { text: string; bold: boolean }[] = [];
  const pattern = /\*\*(.+?)\*\*/g;
  let at = 0;
  for (let match = pattern.exec(text); match; match = pattern.exec(text)) {
    if (match.index > at) runs.push({ text: text.slice(at, match.index), bold: false });
    runs.push({ text: match[1]!, bold: true });
    at = match.index + match[0].length;
  }
  if (at < text.length) runs.push({ text: text.slice(at), bold: false });
  return runs;
}
