// The ease of a move: a menu of the four eases with the recommended one marked, and a guide that
// says which ease suits which kind of change. Picking commits once; the guide only explains.

import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import type { Ease } from '../../../project/model/clipLook';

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

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
}

const EDGE = 8;
const GAP = 6;
const MENU_HEIGHT = 170;
const MENU_MIN_WIDTH = 200;
const GUIDE_WIDTH = 380;
const GUIDE_HEIGHT = 360;
const GUIDE_LINGER_MS = 180;

/** Where the menu opens: 6 px below the trigger, above it when its planned size would not fit below. */
export function easeMenuPlace(trigger: Box, viewport: { width: number; height: number }): { left: number; top: number; minWidth: number } {
  const width = Math.max(MENU_MIN_WIDTH, trigger.width);
  const left = Math.max(EDGE, Math.min(trigger.left, viewport.width - width - EDGE));
  const below = trigger.bottom + GAP;
  const top = below + MENU_HEIGHT <= viewport.height - EDGE ? below : Math.max(EDGE, trigger.top - GAP - MENU_HEIGHT);
  return { left, top, minWidth: trigger.width };
}

/** Where the guide opens: 6 px right of its button when it fits inside the viewport less 8 px, else to its left. */
export function easeGuidePlace(button: Box, viewport: { width: number; height: number }): { left: number; top: number } {
  const right = button.right + GAP;
  const left = right + GUIDE_WIDTH <= viewport.width - EDGE ? right : Math.max(EDGE, button.left - GAP - GUIDE_WIDTH);
  const top = Math.max(EDGE, Math.min(button.top, viewport.height - GUIDE_HEIGHT - EDGE));
  return { left, top };
}

const viewport = () => ({ width: window.innerWidth, height: window.innerHeight });

/** Closes on a press outside every given element. */
function useOutsidePress(open: boolean, inside: readonly RefObject<HTMLElement | null>[], close: () => void) {
  const latest = useRef(close);
  latest.current = close;
  useEffect(() => {
    if (!open) return;
    const press = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (!inside.some((ref) => ref.current?.contains(target))) latest.current();
    };
    document.addEventListener('pointerdown', press, true);
    return () => document.removeEventListener('pointerdown', press, true);
    // The refs are stable for the life of the field.
  }, [open]);
}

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
  const [place, setPlace] = useState(() => (trigger.current ? easeMenuPlace(trigger.current.getBoundingClientRect(), viewport()) : { left: EDGE, top: EDGE, minWidth: 0 }));
  useLayoutEffect(() => {
    if (trigger.current) setPlace(easeMenuPlace(trigger.current.getBoundingClientRect(), viewport()));
    const items = [...(menu.current?.querySelectorAll<HTMLElement>('[role="menuitemradio"]') ?? [])];
    (items.find((item) => item.getAttribute('aria-checked') === 'true') ?? items[0])?.focus();
  }, [trigger]);
  useOutsidePress(true, [menu, trigger], onDismiss);
  const move = (event: KeyboardEvent<HTMLDivElement>) => {
    const items = [...(menu.current?.querySelectorAll<HTMLElement>('[role="menuitemradio"]') ?? [])];
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next =
      event.key === 'ArrowDown' ? (at + 1) % items.length : event.key === 'ArrowUp' ? (at - 1 + items.length) % items.length : event.key === 'Home' ? 0 : event.key === 'End' ? items.length - 1 : -1;
    if (event.key === 'Escape' || event.key === 'Tab') {
      event.preventDefault();
      event.stopPropagation();
      onClose();
      return;
    }
    if (next < 0) return;
    event.preventDefault();
    items[next]?.focus();
  };
  return createPortal(
    <div
      ref={menu}
      id={`${id}-menu`}
      role="menu"
      aria-label={label}
      className="inspectorEase__menu"
      style={{ position: 'fixed', left: place.left, top: place.top, minWidth: place.minWidth }}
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

/** The guide: which ease suits entering, leaving, moving, steady changes and sound. */
export function EaseGuide({ id }: { id: string }) {
  const { t } = useTranslation('editor');
  const button = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState<'hover' | 'click' | null>(null);
  const [place, setPlace] = useState({ left: EDGE, top: EDGE });
  const linger = useRef<number | undefined>(undefined);
  const stay = () => window.clearTimeout(linger.current);
  const show = (how: 'hover' | 'click') => {
    stay();
    if (button.current) setPlace(easeGuidePlace(button.current.getBoundingClientRect(), viewport()));
    setOpen(how);
  };
  const leave = () => {
    stay();
    if (open === 'hover') linger.current = window.setTimeout(() => setOpen(null), GUIDE_LINGER_MS);
  };
  useEffect(() => stay, []);
  useEffect(() => {
    if (!open) return;
    const escape = (event: globalThis.KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(null);
    };
    window.addEventListener('keydown', escape);
    return () => window.removeEventListener('keydown', escape);
  }, [open]);
  useOutsidePress(open !== null, [button, panel], () => setOpen(null));
  const easeName = (ease: Ease) => t(`inspector.ease.${ease}`);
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
      {open &&
        createPortal(
          <div
            ref={panel}
            id={`${id}-guide`}
            role="dialog"
            aria-label={title}
            className="inspectorEase__guide"
            style={{ position: 'fixed', left: place.left, top: place.top }}
            onPointerEnter={stay}
            onPointerLeave={leave}
          >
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
                      <strong>
                        {row.eases.length === 2 ? t('inspector.ease.guide.sound', { inEase: easeName(row.eases[0]), outEase: easeName(row.eases[1]) }) : easeName(row.eases[0])}
                      </strong>
                      <span>{t(`inspector.easeGuide.${row.id}.why`)}</span>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>,
          document.body,
        )}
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
