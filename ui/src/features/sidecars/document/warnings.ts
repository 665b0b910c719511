// What the reader and the calibration migration tell the user about a document.

export type SidecarWarningCode =
  | "invalid-values"
  | "unknown-keys-preserved"
  | "parcel-draft"
  | "auto-poi-run-outdated"
  | "calibration-migrated";

export interface SidecarWarning {
  code: SidecarWarningCode;
  severity: "info" | "warning";
  subjects: string[];
  message: string;
}

export const CALIBRATION_RESOLVED_MESSAGE =
  "This photo was calibrated with an older projection model. Its calibration was re-solved from the anchor.";
export const CALIBRATION_CARRIED_MESSAGE =
  "This photo was calibrated with an older projection model. Its calibration was carried over approximately; place the anchor again to recalibrate.";

const WARNINGS: Record<SidecarWarningCode, { severity: "info" | "warning"; message: string }> = {
  "invalid-values": {
    severity: "warning",
    message: "Some saved settings in this .velmor were unreadable or out of range and were reset: {fields}.",
  },
  "unknown-keys-preserved": {
    severity: "info",
    message: "This .velmor has settings from a newer Velmorant. They are kept and written back unchanged.",
  },
  "parcel-draft": { severity: "info", message: "This boundary is a legal-parcel draft (cadastre data, CC BY 4.0)." },
  "auto-poi-run-outdated": {
    severity: "info",
    message:
      "Another version of Velmorant saved this photo after its last Auto POI run, so that run can no longer be undone.",
  },
  "calibration-migrated": { severity: "info", message: CALIBRATION_RESOLVED_MESSAGE },
};

/** A warning record; "{fields}" is the subjects joined by ", ", "{name}" the first subject. */
export function sidecarWarning(
  code: SidecarWarningCode,
  subjects: readonly string[] = [],
  template: string = WARNINGS[code].message,
): SidecarWarning {
  // One pass, so a subject that contains a placeholder stays as it is.
  const message = template.replace(/\{fields\}|\{name\}/g, (m) => (m === "{fields}" ? subjects.join(", ") : (subjects[0] ?? "")));
  return { code, severity: WARNINGS[code].severity, subjects: [...subjects], message };
}
