// Velmorant's mark: a map pin seen from above inside a framing square, the
// corners marking the camera's view; and the wordmark beside it.

export function Logo(props: { size?: number; className?: string }) {
  const s = props.size ?? 28;
  return (
    <svg
      className={props.className}
      width={s}
      height={s}
      viewBox="0 0 32 32"
      role="img"
      aria-label="Velmorant"
      xmlns="http://www.w3.org/2000/svg"
    >
      <defs>
        <linearGradient id="vel-logo-bg" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#6f9cf3" />
          <stop offset="1" stopColor="#3d66c4" />
        </linearGradient>
      </defs>
      <rect x="1" y="1" width="30" height="30" rx="8" fill="url(#vel-logo-bg)" />
      <g fill="none" stroke="#ffffff" strokeOpacity="0.55" strokeWidth="1.6" strokeLinecap="round">
        <path d="M6.5 10.5V7.5a1 1 0 0 1 1-1h3" />
        <path d="M21.5 6.5h3a1 1 0 0 1 1 1v3" />
        <path d="M25.5 21.5v3a1 1 0 0 1-1 1h-3" />
        <path d="M10.5 25.5h-3a1 1 0 0 1-1-1v-3" />
      </g>
      <path
        d="M16 8.2c-3.3 0-5.9 2.6-5.9 5.8 0 4.2 5.1 9.1 5.5 9.5a0.6 0.6 0 0 0 0.8 0c0.4-0.4 5.5-5.3 5.5-9.5 0-3.2-2.6-5.8-5.9-5.8z"
        fill="#ffffff"
      />
      <circle cx="16" cy="14" r="2.3" fill="#3d66c4" />
    </svg>
  );
}

/** The logo and the name, as one drawing. */
export function Wordmark(props: { size?: "small" | "large"; className?: string }) {
  const large = props.size === "large";
  const h = large ? 44 : 22;
  return (
    <span className={`wordmark ${large ? "wordmark-large" : ""} ${props.className ?? ""}`}>
      <Logo size={h} />
      <svg height={h} viewBox="0 0 112 28" role="img" aria-label="Velmorant" xmlns="http://www.w3.org/2000/svg">
        <text
          x="0"
          y="20"
          fill="#e8e8ea"
          fontFamily="Inter, system-ui, sans-serif"
          fontWeight="600"
          fontSize="19"
          letterSpacing="-0.2"
        >
          Velmorant
        </text>
      </svg>
    </span>
  );
}
