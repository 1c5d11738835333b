import { describe, expect, it } from 'vitest';
import { buildSupportMail } from './supportMail';

const parts = (mail: string) => {
  const url = new URL(mail);
  return { to: url.pathname, subject: url.searchParams.get('subject'), body: url.searchParams.get('body') };
};

describe('buildSupportMail', () => {
  it('writes the version block under three empty lines', () => {
    const mail = parts(buildSupportMail({ address: 'help@example.test', version: '2.1.0' }));
    expect(mail).toEqual({
      to: 'help@example.test',
      subject: 'Lumenquill feedback',
      body: '\r\n\r\n\r\n---\r\nLumenquill 2.1.0 (website download)',
    });
  });

  it('cuts details of 5,000 characters to 1,200 and marks the cut', () => {
    const details = 'x'.repeat(5000);
    const { body, subject } = parts(buildSupportMail({ subject: 'Lumenquill crash report', details, version: '2.1.0' }));
    expect(subject).toBe('Lumenquill crash report');
    expect(body).toBe(`\r\n\r\n\r\n---\r\nLumenquill 2.1.0 (website download)\r\n\r\nError details:\r\n${'x'.repeat(1200)}…`);
  });

  it('keeps details of exactly 1,200 characters whole and encodes what a mail link cannot carry', () => {
    const details = `a&b=c?#${'y'.repeat(1193)}`;
    const mail = buildSupportMail({ details, version: '1' });
    expect(mail).not.toContain('a&b=c');
    expect(parts(mail).body!.endsWith(`Error details:\r\n${details}`)).toBe(true);
  });
});
