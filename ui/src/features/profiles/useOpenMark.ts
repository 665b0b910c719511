// Marks a profile dialog open in the shared dialog state, so the keys that
// act on the canvas stay off while it shows.
import { useEffect } from "react";
import { setOtherDialog } from "../../state/dialogs";

export function useOpenMark(name: string, open: boolean) {
  useEffect(() => {
    setOtherDialog(name, open);
    return () => setOtherDialog(name, false);
  }, [name, open]);
}
