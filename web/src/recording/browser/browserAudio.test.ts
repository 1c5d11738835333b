import { describe, expect, it } from 'vitest';
import { microphoneErrorText, microphoneLabelsMatch, mimeExtension, voiceoverFileName } from './browserAudio';

describe('browser takes', () => {
  it('names a take by its UTC time and six letters or digits of the random text', () => {
    const at = new Date(Date.UTC(2026, 2, 4, 5, 6, 7));
    expect(voiceoverFileName(at, 'k3x9_q2m', 'webm')).toBe('voiceover-20260304-050607-k3x9q2.webm');
    expect(voiceoverFileName(at, '_-.', 'ogg')).toBe('voiceover-20260304-050607-take.ogg');
  });

  it.each([
    ['audio/webm;codecs=opus', 'webm'],
    ['audio/mp4', 'mp4'],
    ['audio/x-m4a', 'mp4'],
    ['audio/ogg;codecs=opus', 'ogg'],
    ['audio/oga', 'ogg'],
    ['audio/wav', 'webm'],
  ])('records %s into a .%s file', (type, extension) => {
    expect(mimeExtension(type)).toBe(extension);
  });

  it.each([
    ['NotAllowedError', 'Microphone access was denied — allow it in the browser/site settings to record audio.'],
    ['SecurityError', 'Microphone access was denied — allow it in the browser/site settings to record audio.'],
    ['OverconstrainedError', 'No microphone was found — connect one to record audio.'],
    ['NotReadableError', 'The microphone is busy in another app — close it there and try again.'],
    ['TypeError', 'Could not open the microphone (TypeError).'],
  ])('tells a %s apart', (name, text) => {
    expect(microphoneErrorText(Object.assign(new Error('x'), { name }))).toBe(text);
  });

  it('names the message of a failure without a name of its own', () => {
    expect(microphoneErrorText(new Error('device lost'))).toBe('Could not open the microphone (device lost).');
  });

  it.each([
    ['Headset Microphone (USB Audio Device) (default)', 'Headset Microphone (USB Audio Device)', true],
    ['Blue Yeti', 'blue-yeti', true],
    ['Yeti', 'Blue Yeti Stereo Microphone', true],
    ['Rode NT-USB', 'Rode Podcaster', true],
    ['USB Audio Device', 'Generic USB Mic', false],
    ['Mic', 'Mic Array', false],
  ])('%s and %s match: %s', (a, b, match) => {
    expect([microphoneLabelsMatch(a, b), microphoneLabelsMatch(b, a)]).toEqual([match, match]);
  });
});
