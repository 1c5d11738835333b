// The webcam glyph of the camera dialog's stage note, crossed out when there is no picture.

export function CameraStateIcon({ off }: { off: boolean }) {
  return (
    <svg className="cameraStateIcon" width="28" height="28" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.5" aria-hidden="true" data-off={off ? '' : undefined}>
      <circle cx="12" cy="10" r="6" />
      <circle cx="12" cy="10" r="2.5" />
      <path d="M8 20h8M12 16v4" />
      {off && <path d="M20 3L4 21" />}
    </svg>
  );
}
