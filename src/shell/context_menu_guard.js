// Keeps the browser engine's own context menu out of the application: it opens only in text inputs
// and editable text. Pages that want a menu of their own on right click handle the event themselves.
document.addEventListener('contextmenu', (event) => {
  if (event.defaultPrevented) return;
  const target = event.target;
  if (
    target &&
    typeof target.closest === 'function' &&
    target.closest('input, textarea, [contenteditable="true"], [contenteditable=""]')
  ) {
    return;
  }
  event.preventDefault();
});
