// A notice shown on the photo, above the tool panel's tabs.
export type NoticeSeverity = "error" | "warning" | "info";

export interface PhotoNotice {
  id: string;
  severity: NoticeSeverity;
  title: string;
  message: string;
}
