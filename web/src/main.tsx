import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';

const root = document.getElementById('root');
if (!root) throw new Error('[main] #root element is missing — cannot mount the app.');

createRoot(root).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
