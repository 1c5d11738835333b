import { describe, expect, it } from 'vitest';
import { boldRuns, compareVersions, parseChangelog } from './changelog';
import changelogText from './CHANGELOG.md?raw';

describe('parseChangelog', () => {
  it('reads release headings, sections and bullets and ignores everything else', () => {
    const releases = parseChangelog(
      [
        '# Changelog',
        '- a preamble bullet that is never shown',
        '',
        '  ## [v2.0.0-beta.1] – 2027-01-02  ',
        '- **Early.** Before any section.',
        '### New',
        '* **Bold** start. Then text.',
        'some stray paragraph',
        '### Fixed',
        '## 1.9.0',
        '### Improved',
        '- one',
      ].join('\n'),
    );
    expect(releases).toEqual([
      {
        version: '2.0.0-beta.1',
        date: '2027-01-02',
        groups: [
          { title: '', items: ['**Early.** Before any section.'] },
          { title: 'New', items: ['**Bold** start. Then text.'] },
        ],
      },
      { version: '1.9.0', date: null, groups: [{ title: 'Improved', items: ['one'] }] },
    ]);
  });

  it.each([
    ['## 1.9.0 — November 21, 2026', '1.9.0', 'November 21, 2026'],
    ['## v1.2 - March 3', '1.2', 'March 3'],
    ['## [1.0.0]', '1.0.0', null],
  ])('%s gives version %s and date %s', (line, version, date) => {
    expect(parseChangelog(line)[0]).toMatchObject({ version, date });
  });

  it('parses the changelog the application ships, newest first up to the running version', () => {
    const shipped = parseChangelog(changelogText);
    expect(shipped[0]!.version).toBe('1.9.0');
    expect(shipped.at(-1)!.version).toBe('1.0.0');
    for (let i = 1; i < shipped.length; i++) {
      expect(compareVersions(shipped[i - 1]!.version, shipped[i]!.version)).toBeGreaterThan(0);
    }
    expect(shipped.every((r) => r.groups.every((g) => ['New', 'Improved', 'Fixed'].includes(g.title)))).toBe(true);
  });
});

describe('compareVersions', () => {
  it.each([
    ['1.10.0', '1.9.0', 1],
    ['1.9.0-rc.1', '1.9.0', -1],
    ['1.9', '1.9.0', 0],
    ['v1.9.0', '1.9.0', 0],
    ['1.9.0-beta.2', '1.9.0-beta.10', 1],
    ['1.9.0-rc.1', '1.9.0-rc.1', 0],
    ['1.x.1', '1.0.1', 0],
    ['2', '1.99.99', 1],
    ['1.0.0.1', '1.0.0', 1],
  ])('%s against %s is %i', (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
    expect(compareVersions(b, a)).toBe(-expected || 0);
  });
});

describe('boldRuns', () => {
  it('marks every text between a pair of double asterisks bold', () => {
    expect(boldRuns('**A.** b **c** d')).toEqual([
      { text: 'A.', bold: true },
      { text: ' b ', bold: false },
      { text: 'c', bold: true },
      { text: ' d', bold: false },
    ]);
    expect(boldRuns('no **pair')).toEqual([{ text: 'no **pair', bold: false }]);
  });
});
