import { currentWindowLabel } from './core';

export function App() {
  return <div className="app" data-window={currentWindowLabel() ?? 'browser'} />;
}
