// The font choice of the text toolbar: the catalogue's families in a sans-serif and a serif group
// and the user's own fonts in a third, with an upload that checks, stores and loads a new font
// before it is chosen. Only one load or upload runs at a time.

import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { CustomFont } from '../../project/model/customFontRef';
import { FONT_CATALOGUE } from '../../project/model/fontCatalogue';
import type { FontChoice } from '../../project/model/textRanges';
import { ResetButton, type ResetAction } from './fields/KeyframeControl';
import { CUSTOM_FONT_KINDS, customFontFamily, importCustomFont, listCustomFonts, loadCustomFont, validateCustomFontFace } from '../../media/customFonts';

/** The name of each font weight in the weight menus' texts. */
export const WEIGHT_NAMES: Record<number, string> = { 100: 'thin', 200: 'extraLight', 300: 'light', 400: 'regular', 500: 'medium', 600: 'semiBold', 700: 'bold', 800: 'extraBold', 900: 'black' };

interface FontPickerProps {
  /** The chosen font: the style's own, or the selection's common one; null when it mixes fonts. */
  font: FontChoice | null;
  title: string;
  onChoose(font: FontChoice): void;
  /** A reset of the font, shown in the field's own reset column beside the upload. */
  reset?: { label: string; action: ResetAction };
}

const valueOf = (font: FontChoice | null) => (font === null ? '' : font.customFont ? `custom:${font.customFont.id}` : font.fontFamily);
const byLabel = (a: CustomFont, b: CustomFont) => a.label.localeCompare(b.label);

export function FontPicker({ font, title, onChoose, reset }: FontPickerProps) {
  const { t } = useTranslation('editor');
  const [custom, setCustom] = useState<CustomFont[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const file = useRef<HTMLInputElement>(null);

  useEffect(() => {
    let live = true;
    listCustomFonts().then(
      (fonts) => {
        if (!live) return;
        setCustom(fonts);
        for (const one of fonts) loadCustomFont(one).catch(() => console.warn('[text] custom font unavailable'));
      },
      () => live && setError(t('inspector.textStyle.listFailed')),
    );
    return () => {
      live = false;
    };
  }, [t]);

  const shown = font?.customFont && !custom.some((c) => c.id === font.customFont!.id) ? [...custom, font.customFont] : custom;
  const choose = async (value: string) => {
    setError(null);
    if (!value.startsWith('custom:')) {
      onChoose({ fontFamily: value });
      return;
    }
    const chosen = shown.find((c) => `custom:${c.id}` === value);
    if (!chosen) return;
    setBusy(true);
    try {
      await loadCustomFont(chosen);
      onChoose({ customFont: chosen });
    } catch (failure) {
      setError((failure as Error).message);
    } finally {
      setBusy(false);
    }
  };
  const upload = async (picked: File) => {
    setBusy(true);
    setError(null);
    try {
      const stored = await importCustomFont({ name: picked.name, size: picked.size, bytes: async () => new Uint8Array(await picked.arrayBuffer()) }, validateCustomFontFace);
      await loadCustomFont(stored);
      setCustom((list) => [...list.filter((c) => c.id !== stored.id), stored].sort(byLabel));
      onChoose({ customFont: stored });
    } catch (failure) {
      setError((failure as Error).message);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="inspectorField inspectorText__fontPicker">
      <label>
        <span>{t('inspector.textStyle.font')}</span>
        <select className="inspectorText__font" value={valueOf(font)} title={title} disabled={busy} onChange={(event) => void choose(event.currentTarget.value)} onKeyDown={(event) => event.stopPropagation()}>
          {font === null && (
            <option value="" disabled hidden>
              {t('inspector.textStyle.mixedFonts')}
            </option>
          )}
          {(['sans-serif', 'serif'] as const).map((group) => (
            <optgroup key={group} label={t(group === 'serif' ? 'inspector.textStyle.serif' : 'inspector.textStyle.sansSerif')}>
              {FONT_CATALOGUE.filter((entry) => entry.fallback === group).map((entry) => (
                <option key={entry.id} value={entry.id} style={{ fontFamily: `'${entry.family}', ${entry.fallback}`, fontWeight: 700 }}>
                  {entry.label}
                </option>
              ))}
            </optgroup>
          ))}
          {shown.length > 0 && (
            <optgroup label={t('inspector.textStyle.customFonts')}>
              {shown.map((one) => (
                <option key={one.id} value={`custom:${one.id}`} style={{ fontFamily: `'${customFontFamily(one)}', sans-serif`, fontWeight: 700 }}>
                  {one.label}
                </option>
              ))}
            </optgroup>
          )}
        </select>
      </label>
      <button type="button" className="lq-link-button" title={t('inspector.textStyle.uploadHelp')} disabled={busy} onClick={() => file.current?.click()}>
        {busy ? t('inspector.textStyle.loadingFont') : t('inspector.textStyle.upload')}
      </button>
      {reset && (
        <ResetButton
          label={reset.label}
          disabled={busy || reset.action.disabled}
          reset={{
            ...reset.action,
            onReset: () => {
              setError(null);
              reset.action.onReset();
            },
          }}
        />
      )}
      <input
        ref={file}
        type="file"
        hidden
        accept={CUSTOM_FONT_KINDS.map((kind) => `.${kind}`).join(',')}
        onChange={(event) => {
          const picked = event.currentTarget.files?.[0];
          event.currentTarget.value = '';
          if (picked) void upload(picked);
        }}
      />
      {error && (
        <p className="lq-danger-text" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
