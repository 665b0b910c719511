// One toast at a time at the bottom of the window, and the two toasts with
// their own places (calibration failure, georeferencing notice).
import { AlertTriangle, CheckCircle2, X } from "lucide-react";
import { closeToast, clearSlotToast, useToasts } from "../../state/toasts";

export function Toasts() {
  const shown = useToasts((s) => s.shown);
  const calibration = useToasts((s) => s.calibration);
  const georef = useToasts((s) => s.georef);
  return (
    <>
      {shown && (
        <div
          key={shown.id}
          className={`toast toast-${shown.tone} ${shown.sticky ? "toast-sticky" : ""}`}
          role="status"
          data-testid="toast"
          data-sticky={shown.sticky ? "true" : "false"}
        >
          <span className="toast-icon">
            {shown.tone === "positive" ? <CheckCircle2 size={17} /> : <AlertTriangle size={17} />}
          </span>
          <span className="toast-text">{shown.text}</span>
          <button
            type="button"
            className="btn btn-ghost btn-icon toast-dismiss"
            aria-label="Dismiss"
            title="Dismiss"
            onClick={() => closeToast(shown.id)}
          >
            <X size={15} />
          </button>
        </div>
      )}
      {calibration && (
        <div className="slot-toast slot-toast-calibration" role="status" data-testid="calibration-toast">
          <AlertTriangle size={15} />
          <span>{calibration.text}</span>
        </div>
      )}
      {georef && (
        <div className="slot-toast slot-toast-georef" role="status" data-testid="georef-toast">
          <span>{georef.text}</span>
          <button
            type="button"
            className="btn btn-ghost btn-icon"
            aria-label="Dismiss"
            title="Dismiss"
            onClick={() => clearSlotToast("georef")}
          >
            <X size={14} />
          </button>
        </div>
      )}
    </>
  );
}
