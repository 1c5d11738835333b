import { describe, expect, it } from 'vitest';
import {
  normalizeAnimationFlags,
  normalizePictureAnimation,
  sameAnimationFlags,
} from './animationFlags';
import { normalizeFontFamily } from './fontCatalogue';
import { normalizeTextStyle, normalizeWeight } from './textStyle';

const BASE = {
  content: '',
  color: '#ffffff',
  fontSize: 96,
  x: 50,
  y: 50,
  fontFamily: 'inter',
  align: 'center',
  letterSpacing: 0,
  lineHeight: 1.2,
  colorRanges: [],
  outlineColor: '#000000',
  outlineWidth: 0,
};
const FONT_A = 'a'.repeat(64);

describe('text record', () => {
  it.each<[string, unknown, Record<string, unknown> | null]>([
    ['a non-object is no text record', 'hello', null],
    ['an empty record takes every default', {}, BASE],
    [
      'values are clamped and colours read with blanks around them',
      {
        content: 'a\r\nb\rc',
        color: ' #ABC ',
        fontSize: 1000,
        x: -5,
        lineHeight: 0.1,
        letterSpacing: 99,
        outlineWidth: 21,
      },
      {
        ...BASE,
        content: 'a\nb\nc',
        color: '#aabbcc',
        fontSize: 600,
        x: 0,
        lineHeight: 0.8,
        letterSpacing: 40,
        outlineWidth: 20,
      },
    ],
    [
      'an unknown font reads as Inter; weight rounds to hundreds',
      { fontFamily: 'comic', fontWeight: 550, align: 'justify' },
      { ...BASE, fontWeight: 600 },
    ],
    [
      'a custom font with a malformed id is dropped; a good one keeps a cleaned label',
      { customFont: { id: FONT_A, label: '  My\u0001Font  ' }, fontFamily: 'lora' },
      { ...BASE, fontFamily: 'lora', customFont: { id: FONT_A, label: 'MyFont' } },
    ],
    [
      'a custom font id in upper case is no custom font',
      { customFont: { id: 'A'.repeat(64), label: 'x' } },
      BASE,
    ],
    [
      'shadow and background keep booleans, valid colours and finite numbers',
      {
        dropShadow: false,
        dropShadowColor: 'red',
        dropShadowIntensity: 300,
        background: true,
        backgroundOpacity: -1,
        backgroundPaddingY: 'x',
      },
      {
        ...BASE,
        dropShadow: false,
        dropShadowIntensity: 200,
        background: true,
        backgroundOpacity: 0,
      },
    ],
    [
      'ranges are clamped into the content, later entries win, equal neighbours merge',
      {
        content: 'hello world',
        colorRanges: [
          { start: 0, end: 5, color: '#f00' },
          { start: 3, end: 99, color: '#00f' },
          { start: 5, end: 5, color: '#0f0' },
          { start: 'a', end: 2, color: '#0f0' },
          { start: 0, end: 2, color: 'nope' },
        ],
      },
      {
        ...BASE,
        content: 'hello world',
        colorRanges: [
          { start: 0, end: 3, color: '#ff0000' },
          { start: 3, end: 11, color: '#0000ff' },
        ],
      },
    ],
    [
      "the style's own font and weight clear their span; touching equal spans merge",
      {
        content: 'abcdef',
        fontWeight: 400,
        fontWeightRanges: [
          { start: 0, end: 2, fontWeight: 800 },
          { start: 2, end: 4, fontWeight: 800 },
          { start: 1, end: 2, fontWeight: 400 },
        ],
        fontFamilyRanges: [
          { start: 0, end: 3, fontFamily: 'inter' },
          { start: 3, end: 6, fontFamily: 'lora' },
        ],
        fontSizeRanges: [
          { start: 0, end: 1, fontSize: 96 },
          { start: 1, end: 2, fontSize: 120, baseFontSize: 96 },
        ],
      },
      {
        ...BASE,
        content: 'abcdef',
        fontWeight: 400,
        fontSizeRanges: [{ start: 1, end: 2, fontSize: 120, baseFontSize: 96 }],
        fontFamilyRanges: [{ start: 3, end: 6, fontFamily: 'lora' }],
        fontWeightRanges: [
          { start: 0, end: 1, fontWeight: 800 },
          { start: 2, end: 4, fontWeight: 800 },
        ],
      },
    ],
    [
      'animation flags ride along in canonical order',
      { zoomOut: true, loop: 'breathe', slideIn: 'sideways', animateByIn: 'word', popIn: 'yes' },
      { ...BASE, animateByIn: 'word', loop: 'breathe', zoomOut: true },
    ],
  ])('%s', (_name, stored, expected) => {
    expect(normalizeTextStyle(stored)).toEqual(expected);
  });

  it.each([
    [550, 600],
    [49, 100],
    [1200, 900],
    [Number.NaN, undefined],
    ['700', undefined],
  ])('weight %j reads %j', (value, weight) => {
    expect(normalizeWeight(value)).toBe(weight);
  });

  it('keeps catalogue ids and reads anything else as the default font', () => {
    expect(['pt-serif', 'Lora', 3].map(normalizeFontFamily)).toEqual([
      'pt-serif',
      'inter',
      'inter',
    ]);
  });
});

describe('animation flags', () => {
  it.each<[unknown, Record<string, unknown> | undefined]>([
    [{ typewriterIn: true, staggerOut: true, animateByOut: 'line' }, undefined],
    [
      { wipeIn: 'left', typewriterIn: true, outMatchesIn: true },
      { wipeIn: 'left', outMatchesIn: true },
    ],
    [{ loop: 'spin', blurOut: 1 }, undefined],
    [[], undefined],
  ])('picture animation %j reads %j', (stored, expected) => {
    expect(normalizePictureAnimation(stored)).toEqual(expected);
  });

  it('compares flags with missing ones counting as false', () => {
    expect(sameAnimationFlags({ popIn: true, zoomIn: false }, { popIn: true })).toBe(true);
    expect(sameAnimationFlags({ slideIn: 'up' }, { slideIn: 'down' })).toBe(false);
    expect(normalizeAnimationFlags(null)).toEqual({});
  });
});
