// The last address an anchor was calibrated with since the application
// started (memory only): the next photo may reuse it ("Reusing: {name}",
// "Use: {name}").
import { create } from "zustand";

export interface UsedAddress {
  lat: number;
  lon: number;
  name: string;
  address: string;
  placeId?: string | null;
}

export const useLastAddress = create<{ address: UsedAddress | null }>(() => ({ address: null }));

export function rememberAddress(address: UsedAddress) {
  useLastAddress.setState({ address });
}
