// The warning card about assets the folder needs that this computer lacks.
import { TriangleAlert, X } from "lucide-react";
import { missingCardTexts } from "./missingAssets";
import { useMissingNotice } from "./session";

export function MissingAssetsNotice() {
  const missing = useMissingNotice((s) => s.missing);
  if (!missing) return null;
  const t = missingCardTexts(missing);
  return (
    <div className="missing-assets" role="status" data-testid="missing-assets">
      <TriangleAlert size={16} className="missing-assets-icon" />
      <div className="missing-assets-body">
        <div className="missing-assets-title">{t.title}</div>
        <p>{t.sentence}</p>
        {t.fontsHeading && (
          <>
            <div className="missing-assets-heading">{t.fontsHeading}</div>
            <ul>
              {t.fonts.map((f, i) => (
                <li key={i} data-testid="missing-font">
                  <b>{f.label}</b>
                  {f.where}
                </li>
              ))}
              {t.more && <li className="muted">{t.more}</li>}
            </ul>
          </>
        )}
        {t.logo && (
          <div data-testid="missing-logo">
            {t.logo.prefix}
            <code>{t.logo.id}</code>
            {t.logo.suffix}
          </div>
        )}
      </div>
      <button
        type="button"
        className="btn btn-ghost btn-icon missing-assets-close"
        title="Dismiss"
        aria-label="Dismiss"
        data-testid="missing-assets-dismiss"
        onClick={() => useMissingNotice.setState({ missing: null })}
      >
        <X size={14} />
      </button>
    </div>
  );
}
