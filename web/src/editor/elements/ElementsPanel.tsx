// The "Elements" left view: backgrounds (palette colours, gradients and the user's saved colours)
// that fill the frame, and the catalogue's graphics that sit above the footage. A tile adds its
// element at the playhead; making the picture and placing the clip is the workspace's work.

import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type MouseEvent, type ReactNode, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { GRADIENT_PRESETS, gradientCss, PALETTE_IN_PANEL_ORDER, type FillSpec } from '../../project/model/fills';
import { GRAPHIC_CATEGORIES, graphicAssetUrl, SKIN_TONES, type SkinTone } from '../../project/model/graphicsCatalogue';
import { ColorPickerPopover } from '../kit/fields/ColorPickerPopover';
import type { PaneProps } from '../workspace/paneProps';
import { startPoolItemDrag } from '../workspace/poolDrag';
import type { PoolDropExtra } from '../workspace/dropTargets';
import { useWorkspace } from '../workspace/useWorkspace';
import { addCustomColor, onCustomColorsChanged, readCustomColors, removeCustomColor } from './customColors';
import { categoryItems, searchItems, tilesPerRow, type ElementsGraphicItem } from '../workspace/elements/graphicItems';
import './elementsPanel.css';

type Group = 'colors' | 'gradients';

interface Background {
  key: string;
  /** The untranslated name, which drags carry. */
  name: string;
  shown: string;
  swatch: string;
  fill: FillSpec;
  saved?: boolean;
}

const blurAfterClick = (event: MouseEvent<HTMLElement>) => {
  if (event.detail > 0) event.currentTarget.blur();
};

function useCustomColors(): string[] {
  const [list, setList] = useState(readCustomColors);
  useEffect(() => onCustomColorsChanged(() => setList(readCustomColors())), []);
  return list;
}

function useWidth<T extends HTMLElement>(): [RefObject<T | null>, number | undefined] {
  const ref = useRef<T>(null);
  const [width, setWidth] = useState<number>();
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setWidth(element.clientWidth));
    observer.observe(element);
    setWidth(element.clientWidth);
    return () => observer.disconnect();
  }, []);
  return [ref, width];
}

interface TileProps {
  label: string;
  tooltip: string;
  quickAdd: string;
  disabled: boolean;
  onAdd(): void;
  className: string;
  data: Record<string, string>;
  children: ReactNode;
  extra?: ReactNode;
  /** Makes the element's source ahead of a drag onto the timeline. */
  prepare(): Promise<string | null>;
  dragLabel: string;
  /** What a drop adds to the placement: a graphic's turn. */
  dropExtra?: PoolDropExtra;
}

function Tile({ label, tooltip, quickAdd, disabled, onAdd, className, data, children, extra, prepare, dragLabel, dropExtra }: TileProps) {
  const prepared = useRef<string | null>(null);
  const ready = () => {
    if (disabled || prepared.current !== null) return;
    void prepare().then((id) => {
      prepared.current = id;
    });
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget || event.key !== 'Enter') return;
    event.preventDefault();
    if (!disabled) onAdd();
  };
  return (
    <div
      className={`elementsPanel__tile ${className}`}
      role="button"
      tabIndex={disabled ? -1 : 0}
      aria-disabled={disabled || undefined}
      aria-label={label}
      title={tooltip}
      data-transport-space
      {...data}
      onClick={(event) => {
        if (!disabled) onAdd();
        blurAfterClick(event);
      }}
      onKeyDown={onKeyDown}
      onPointerDown={(event) => {
        // Presses on the tile's own buttons stay clicks.
        if (disabled || (event.target as Element).closest('button')) return;
        ready();
        const tile = event.currentTarget;
        startPoolItemDrag(event, () => {
          const id = prepared.current;
          return id ? { ids: [id], pressedId: id, label: dragLabel, cardOf: () => tile, extra: dropExtra } : null;
        });
      }}
    >
      {children}
      <span className="elementsPanel__tools">
        <button
          type="button"
          className="lq-icon-button"
          aria-label={quickAdd}
          title={quickAdd}
          disabled={disabled}
          onClick={(event) => {
            event.stopPropagation();
            onAdd();
            blurAfterClick(event);
          }}
        >
          +
        </button>
        {extra}
      </span>
    </div>
  );
}

export function ElementsPanel(_: PaneProps) {
  const { t, i18n } = useTranslation('editor');
  const ws = useWorkspace();
  const saved = useCustomColors();
  const [group, setGroup] = useState<Group | null>(null);
  const [category, setCategory] = useState<string | null>(null);
  const [query, setQuery] = useState('');
  const [tone, setTone] = useState<SkinTone>('medium-light');
  const [customColor, setCustomColor] = useState('#3a86ff');
  const picked = useRef<string | null>(null);
  const [rowRef, rowWidth] = useWidth<HTMLDivElement>();
  const perRow = rowWidth === undefined ? 4 : tilesPerRow(rowWidth);

  const fillsOff = !ws.handleAddFill || ws.busy || ws.addingMedia;
  const graphicsOff = !ws.handleAddGraphic || ws.busy || ws.addingMedia;
  const playheadAt = () => {
    const at = ws.playhead.get();
    return Number.isFinite(at) ? at : 0;
  };
  const categoryName = (id: string) => t(`elements.categories.${id}.name`);

  const colors: Background[] = [
    ...PALETTE_IN_PANEL_ORDER.map((c) => ({ key: c.id, name: c.name, shown: t(`inspector.color.names.${c.id}`), swatch: c.color, fill: { kind: 'color', color: c.color } as FillSpec })),
  ];
  const savedColors: Background[] = saved.map((c) => ({ key: `saved-${c}`, name: c.toUpperCase(), shown: c.toUpperCase(), swatch: c, fill: { kind: 'color', color: c }, saved: true }));
  const gradients: Background[] = GRADIENT_PRESETS.map((g) => ({ key: g.name, name: g.name, shown: g.name, swatch: gradientCss(g.gradient), fill: { kind: 'gradient', gradient: g.gradient } }));

  const backgroundTile = (item: Background, labelled: boolean) => {
    const noun = t(item.fill.kind === 'color' ? 'elements.nounColor' : 'elements.nounGradient');
    return (
      <Tile
        key={item.key}
        className="elementsPanel__background"
        label={t('elements.addBackground', { name: item.shown.toLocaleLowerCase(i18n.language), noun })}
        tooltip={t('elements.tooltip', { name: item.shown })}
        quickAdd={t('elements.quickAdd', { name: item.shown })}
        disabled={fillsOff}
        onAdd={() => ws.handleAddFill(item.fill, playheadAt())}
        prepare={() => ws.handlePrepareFill(item.fill)}
        dragLabel={item.name}
        data={{ 'data-element-fill': item.name }}
        extra={
          item.saved ? (
            <button
              type="button"
              className="lq-icon-button"
              aria-label={t('elements.removeSaved', { name: item.shown })}
              title={t('elements.removeSavedTooltip')}
              onClick={(event) => {
                event.stopPropagation();
                removeCustomColor(item.swatch);
              }}
            >
              ×
            </button>
          ) : undefined
        }
      >
        <span className="elementsPanel__swatch" style={{ background: item.swatch }} />
        {labelled && <span className="elementsPanel__label">{item.shown}</span>}
      </Tile>
    );
  };

  const graphicTile = (item: ElementsGraphicItem) => {
    const name = item.name;
    return (
      <Tile
        key={item.id}
        className="elementsPanel__graphic"
        label={t('elements.addGraphic', { name })}
        tooltip={t('elements.tooltip', { name })}
        quickAdd={t('elements.quickAdd', { name })}
        disabled={graphicsOff}
        onAdd={() => ws.handleAddGraphic(item.id, playheadAt())}
        prepare={() => ws.handlePrepareGraphic(item.id)}
        dragLabel={item.name}
        dropExtra={{ elementGraphicRotation: item.rotation }}
        data={{ 'data-element-graphic': item.id }}
      >
        <span className="elementsPanel__art">
          <img src={graphicAssetUrl(item.assetId)} alt="" loading="lazy" decoding="async" draggable={false} style={{ ['--graphic-rotation' as string]: `${item.rotation}deg` }} />
        </span>
        <span className="elementsPanel__label">{name.replace(/ · [a-z-]+$/, '')}</span>
      </Tile>
    );
  };

  const back = (
    <button
      type="button"
      className="btn btn-ghost elementsPanel__back"
      onClick={() => {
        setGroup(null);
        setCategory(null);
      }}
    >
      ‹ {t('layout.views.elements')}
    </button>
  );
  const search = (
    <input
      type="search"
      className="lq-input elementsPanel__search"
      placeholder={t('elements.search')}
      aria-label={t('elements.search')}
      value={query}
      onChange={(event) => setQuery(event.target.value)}
    />
  );
  const toneSelect = (
    <label className="elementsPanel__tone">
      {t('elements.skinTone')}
      <select value={tone} onChange={(event) => setTone(event.target.value as SkinTone)}>
        {SKIN_TONES.map((s) => (
          <option key={s} value={s}>
            {t(`elements.tones.${s}`)}
          </option>
        ))}
      </select>
    </label>
  );
  const noMatch = <p className="lq-hint">{t('elements.noMatch', { query: query.trim() })}</p>;
  const grid = (items: readonly ElementsGraphicItem[]) => (items.length === 0 ? noMatch : <div className="elementsPanel__grid">{items.map(graphicTile)}</div>);

  let body: ReactNode;
  if (category !== null) {
    const items = categoryItems(category, tone);
    const q = query.trim();
    const shown = q === '' ? items : searchItems(q, tone, categoryName, i18n.language).filter((i) => i.categoryId === category);
    body = (
      <>
        {back}
        <h3 className="elementsPanel__heading">{categoryName(category)}</h3>
        <p className="lq-hint">{`${t(`elements.categories.${category}.description`)}. ${t('elements.categoryHint')}`}</p>
        {search}
        {category === 'hands-gestures' && toneSelect}
        {grid(shown)}
      </>
    );
  } else if (group !== null) {
    const items = group === 'colors' ? colors : gradients;
    body = (
      <>
        {back}
        <h3 className="elementsPanel__heading">{t(`elements.groups.${group}`)}</h3>
        <p className="lq-hint">{t('elements.groupHint')}</p>
        <div className="elementsPanel__grid">
          {items.map((item) => backgroundTile(item, true))}
          {group === 'colors' && savedColors.map((item) => backgroundTile(item, true))}
          {group === 'colors' && (
            <div className="elementsPanel__tile elementsPanel__custom">
              <ColorPickerPopover
                id="elements-custom-color"
                label={t('elements.addCustom')}
                dialogLabel={t('elements.customDialog')}
                color={customColor}
                onChange={(color) => {
                  setCustomColor(color);
                  picked.current = color;
                }}
                onClose={() => {
                  if (picked.current) addCustomColor(picked.current);
                  picked.current = null;
                }}
              />
              <span className="elementsPanel__label">{t('elements.custom')}</span>
            </div>
          )}
        </div>
        <p className="lq-hint">{t('elements.groupFooter')}</p>
      </>
    );
  } else {
    const q = query.trim();
    body = (
      <>
        <h3 className="elementsPanel__heading">{t('elements.backgrounds')}</h3>
        <p className="lq-hint">{t('elements.backgroundsHint')}</p>
        <div ref={rowRef} className="elementsPanel__rows">
          {(['colors', 'gradients'] as const).map((g) => (
            <div key={g} className="elementsPanel__row" data-element-group={g}>
              <div className="elementsPanel__rowHeader">
                <span>{t(`elements.groups.${g}`)}</span>
                <button type="button" className="btn btn-link" aria-label={t('elements.seeAll', { name: t(`elements.groups.${g}`).toLocaleLowerCase(i18n.language) })} onClick={() => setGroup(g)}>
                  {t('elements.seeAllShort')}
                </button>
              </div>
              <div className="elementsPanel__strip" style={{ gridTemplateColumns: `repeat(${perRow}, minmax(0, 1fr))` }}>
                {(g === 'colors' ? colors : gradients).slice(0, perRow).map((item) => backgroundTile(item, false))}
              </div>
            </div>
          ))}
        </div>
        <h3 className="elementsPanel__heading">{t('elements.graphics')}</h3>
        <p className="lq-hint">{t('elements.graphicsHint')}</p>
        {search}
        {q !== ''
          ? grid(searchItems(q, tone, categoryName, i18n.language))
          : GRAPHIC_CATEGORIES.map((c) => (
              <div key={c.id} className="elementsPanel__category" data-element-category={c.id}>
                <div className="elementsPanel__rowHeader">
                  <span>{categoryName(c.id)}</span>
                  <button type="button" className="btn btn-link" aria-label={t('elements.seeAll', { name: categoryName(c.id) })} onClick={() => setCategory(c.id)}>
                    {t('elements.seeAllShort')}
                  </button>
                </div>
                <p className="lq-hint">{t(`elements.categories.${c.id}.description`)}</p>
                {grid(categoryItems(c.id, tone))}
              </div>
            ))}
      </>
    );
  }

  return (
    <section className="editorPanel elementsPanel" aria-label={t('layout.views.elements')}>
      <header className="lq-panel-header panelHeader">
        <h2 className="panelHeader__title">{t('layout.views.elements')}</h2>
      </header>
      <div className="elementsPanel__body">{body}</div>
    </section>
  );
}
