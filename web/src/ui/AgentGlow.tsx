// The frame of colour around the whole window while an assistant works: three conic-gradient
// frames (a wide soft one, a near soft one and a sharp edge) that fade in, breathe while active
// and fade out. The display variant serves a window that shows nothing but the frame.

import '../styles/agentGlow.css';

export function AgentGlow({ active, display = false }: { active: boolean; display?: boolean }) {
  const className = ['agentGlow', active ? 'agentGlow--active' : '', display ? 'agentGlow--display' : '']
    .filter(Boolean)
    .join(' ');
  return (
    <div className={className} aria-hidden="true">
      <div className="agentGlow__frame agentGlow__frame--outer" />
      <div className="agentGlow__frame agentGlow__frame--near" />
      <div className="agentGlow__frame agentGlow__frame--edge" />
    </div>
  );
}
