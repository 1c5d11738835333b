// The footage review over the main window: it follows the folder of the busiest connected assistant
// live while that assistant works, opened from the assistant status card. It stays usable while an
// assistant holds the window, since the status card sends the user here.

import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { closeFootageReview, useFootageReviewOpen, useReviewTarget } from '../../assistant/footageReviewOpen';
import { Modal, useFocusOnMount } from '../../ui/modal';
import { Presence } from '../../ui/presence';
import { FootageReviewView } from './FootageReviewView';
import { useFootageReviews } from './reviewCache';
import type { FootageReview } from '../workspace/reviewModel';
import './footageReview.css';

function OverlayCard({ review, sessionFile }: { review: FootageReview; sessionFile: string | null }) {
  const { t } = useTranslation('editor');
  const close = useRef<HTMLButtonElement>(null);
  useFocusOnMount(close);
  return (
    <Modal onClose={closeFootageReview} ariaLabel={t('footageReview.label', { folder: review.folderName })} className="footageReviewOverlay" agentControl>
      <button ref={close} type="button" className="footageReviewOverlay__close" onClick={closeFootageReview} aria-label={t('footageReview.close')} title={t('footageReview.close')}>
        ×
      </button>
      <FootageReviewView review={review} sessionFile={sessionFile} />
    </Modal>
  );
}

export default function FootageReviewOverlay() {
  const open = useFootageReviewOpen();
  const target = useReviewTarget();
  useEffect(() => {
    if (open && !target) closeFootageReview();
  }, [open, target]);
  const following = open && target ? [target.folder] : [];
  const [review] = useFootageReviews(following, target?.working ?? false);
  const shown = open && target && review && review.clips.length > 0 ? review : undefined;
  return <Presence open={shown !== undefined}>{shown && <OverlayCard review={shown} sessionFile={target?.file ?? null} />}</Presence>;
}
