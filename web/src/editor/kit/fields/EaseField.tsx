// The ease of a move: a menu of the four eases with the recommended one marked, and a guide that
// says which ease suits which kind of change. Picking commits once; the guide only explains.

import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import type { Ease } from '../../../project/model/clipLook';
import { focusMenuItem, submenuLeft, useMenuDismiss, useMenuPosition } from '../../../ui/menu';

export const EASES: readonly Ease[] = ['linear', 'easeIn', 'easeOut', 'easeInOut'];

/** The guide's rows in their order, each with the ease it recommends (sound names one for each way). */
export const EASE_GUIDE: readonly { id: string; eases: readonly Ease[] }[] = [
  { id: 'enter', eases: ['easeOut'] },
  { id: 'exit', eases: ['easeIn'] },
  { id: 'move', eases: ['easeInOut'] },
  { id: 'visibility', eases: ['linear'] },
  { id: 'sound', eases: ['easeIn', 'easeOut'] },
];

export interface EaseFieldProps {
  id: string;
  label: string;
  value: Ease | 'mixed';
  recommended: Ease;
  onCommit?: (ease: Ease) => void;
}

const GAP = 6;
const MENU_HEIGHT = 170;
const MENU_MIN_WIDTH = 200;
const GUIDE_WIDTH = 380;
const GUIDE_HEIGHT = 360;
const GUIDE_LINGER_MS = 180;

const MENU_ITEM = '[role="menuitemradio"]';
const inside = (ref: RefObject<HTMLElement | null>) => (target: EventTarget | null) => target instanceof Node && ref.current?.contains(target) === true;

function ThumbsUp({ title }: { title?: string }) {
  return (
    <span className="inspectorEase__recommended" title={title} aria-hidden="true">
      <svg viewBox="0 0 16 16" width="12" height="12" focusable="false">
        <path d="M6 7 8.5 1.8c.9 0 1.5.7 1.5 1.6L9.6 6H14c.8 0 1.3.7 1.1 1.5l-1.3 5.4c-.2.6-.7 1.1-1.4 1.1H6zM1 7h3.5v7H1z" fill="currentColor" />
      </svg>
    </span>
  );
}

function EaseMenu({
  id,
  label,
  value,
  recommended,
  onPick,
  onClose,
  onDismiss,
  trigger,
}: {
  id: string;
  label: string;
  value: Ease | 'mixed';
  recommended: Ease;
  onPick(ease: Ease): void;
  /** Closes from the keyboard, the focus back on the trigger. */
  onClose(): void;
  /** Closes on a press elsewhere, where the focus goes. */
  onDismiss(): void;
  trigger: RefObject<HTMLButtonElement | null>;
}) {
  const { t } = useTranslation('editor');
  const menu = useRef<HTMLDivElement>(null);
  const width = Math.max(MENU_MIN_WIDTH, trigger.current?.getBoundingClientRect().width ?? 0);
  useMenuPosition({
    menu,
    estimatedWidth: width,
    estimatedHeight: MENU_HEIGHT,
    anchor: () => {
      const box = trigger.current?.getBoundingClientRect();
      return box ? { x: box.left, y: box.bottom + GAP } : null;
    },
  });
  useMenuDismiss({ menu, onClose: onDismiss, ignore: inside(trigger), onEscape: onClose });
  useLayoutEffect(() => {
    const items = [...(menu.current?.querySelectorAll<HTMLElement>(MENU_ITEM) ?? [])];
    (items.find((item) => item.getAttribute('aria-checked') === 'true') ?? items[0])?.focus();
  }, []);
  const move = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Tab') {
      event.preventDefault();
      onClose();
    } else if (focusMenuItem(menu.current, event.key, MENU_ITEM) >= 0) event.preventDefault();
  };
  return createPortal(
    <div
      ref={menu}
      id={`${id}-menu`}
      role="menu"
      aria-label={label}
      className="inspectorEase__menu"
      style={{ position: 'fixed', minWidth: trigger.current?.getBoundingClientRect().width }}
      onKeyDown={move}
    >
      {EASES.map((ease) => {
        const name = t(`inspector.ease.${ease}`);
        const isRecommended = ease === recommended;
        return (
          <button
            key={ease}
            type="button"
            role="menuitemradio"
            tabIndex={-1}
            aria-checked={ease === value}
            aria-label={isRecommended ? t('inspector.ease.recommendedName', { value: name }) : name}
            className="inspectorEase__item"
            onClick={() => onPick(ease)}
          >
            <span className="inspectorEase__check" aria-hidden="true">
              {ease === value ? '✓' : ''}
            </span>
            <span>{name}</span>
            {isRecommended && <ThumbsUp title={t('inspector.ease.recommended')} />}
          </button>
        );
      })}
    </div>,
    document.body,
  );
}

/** The guide's panel beside its button: which ease suits entering, leaving, moving, steady changes and sound. */
function EaseGuidePanel({ id, button, onClose, onPointerEnter, onPointerLeave }: { id: string; button: RefObject<HTMLButtonElement | null>; onClose(): void; onPointerEnter(): void; onPointerLeave(): void }) {
  const { t } = useTranslation('editor');
  const panel = useRef<HTMLDivElement>(null);
  useMenuPosition({
    menu: panel,
    estimatedWidth: GUIDE_WIDTH,
    estimatedHeight: GUIDE_HEIGHT,
    anchor: () => {
      const box = button.current?.getBoundingClientRect();
      return box ? { x: submenuLeft(box, GUIDE_WIDTH, window.innerWidth, 8, GAP), y: box.top } : null;
    },
  });
  useMenuDismiss({ menu: panel, onClose, ignore: inside(button), closeOnScroll: false });
  const easeName = (ease: Ease) => t(`inspector.ease.${ease}`);
  const title = t('inspector.ease.guide.title');
  return createPortal(
    <div ref={panel} id={`${id}-guide`} role="dialog" aria-label={title} className="inspectorEase__guide" style={{ position: 'fixed' }} onPointerEnter={onPointerEnter} onPointerLeave={onPointerLeave}>
      <h3 className="inspectorEase__guideTitle">{title}</h3>
      <p className="inspectorEase__guideIntro">{t('inspector.ease.guide.intro')}</p>
      <table className="inspectorEase__guideTable">
        <thead>
          <tr>
            <th scope="col">{t('inspector.ease.guide.when')}</th>
            <th scope="col">{t('inspector.ease.guide.use')}</th>
          </tr>
        </thead>
        <tbody>
          {EASE_GUIDE.map((row) => (
            <tr key={row.id} data-guide-row={row.id}>
              <td>
                <strong>{t(`inspector.easeGuide.${row.id}.motion`)}</strong>
                <span>{t(`inspector.easeGuide.${row.id}.examples`)}</span>
              </td>
              <td>
                <strong>{row.eases.length === 2 ? t('inspector.ease.guide.sound', { inEase: easeName(row.eases[0]), outEase: easeName(row.eases[1]) }) : easeName(row.eases[0])}</strong>
                <span>{t(`inspector.easeGuide.${row.id}.why`)}</span>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>,
    document.body,
  );
}

/**
 * The guide's button: hovering shows the guide until the pointer has been off both for a moment; a
 * click keeps it open until a second click, Escape or a press elsewhere.
 */
export function EaseGuide({ id }: { id: string }) {
  const { t } = useTranslation('editor');
  const button = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState<'hover' | 'click' | null>(null);
  const linger = useRef<number | undefined>(undefined);
  const stay = () => window.clearTimeout(linger.current);
  const show = (how: 'hover' | 'click') => {
    stay();
    setOpen(how);
  };
  const leave = () => {
    stay();
    if (open === 'hover') linger.current = window.setTimeout(() => setOpen(null), GUIDE_LINGER_MS);
  };
  useEffect(() => stay, []);
  const title = t('inspector.ease.guide.title');
  return (
    <>
      <button
        ref={button}
        type="button"
        className="inspectorEase__guideButton"
        aria-label={title}
        title={title}
        aria-expanded={open !== null}
        aria-controls={`${id}-guide`}
        onPointerEnter={() => (open === 'click' ? stay() : show('hover'))}
        onPointerLeave={leave}
        onClick={() => (open === 'click' ? setOpen(null) : show('click'))}
      >
        ?
      </button>
      {open && <EaseGuidePanel id={id} button={button} onClose={() => setOpen(null)} onPointerEnter={stay} onPointerLeave={leave} />}
    </>
  );
}

export function EaseField({ id, label, value, recommended, onCommit }: EaseFieldProps) {
  const { t } = useTranslation('editor');
  const trigger = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const shown = value === 'mixed' ? t('inspector.ease.mixed') : t(`inspector.ease.${value}`);
  const isRecommended = value === recommended;
  const close = () => {
    setOpen(false);
    trigger.current?.focus();
  };
  const pick = (ease: Ease) => {
    close();
    if (ease !== value) onCommit?.(ease);
  };
  return (
    <div className="inspectorField inspectorEase">
      <span className="inspectorField__label" id={`${id}-label`}>
        {label}
      </span>
      <button
        ref={trigger}
        type="button"
        id={id}
        className="inspectorEase__trigger"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-label={t(isRecommended ? 'inspector.ease.namedRecommended' : 'inspector.ease.named', { label, value: shown })}
        disabled={!onCommit}
        onClick={() => setOpen((was) => !was)}
        onKeyDown={(event) => {
          if (!open && (event.key === 'ArrowDown' || event.key === 'ArrowUp')) {
            event.preventDefault();
            setOpen(true);
          }
        }}
      >
        <span>{shown}</span>
        {isRecommended && <ThumbsUp />}
        <span className="inspectorEase__chevron" aria-hidden="true">
          ▾
        </span>
      </button>
      <EaseGuide id={id} />
      {open && <EaseMenu id={id} label={label} value={value} recommended={recommended} onPick={pick} onClose={close} onDismiss={() => setOpen(false)} trigger={trigger} />}
    </div>
  );
}
