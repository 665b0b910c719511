import { createContext, useContext } from "react";
import type { AppContext } from "./bootstrap";

export const AppCtx = createContext<AppContext | null>(null);

export function useApp(): AppContext {
  const c = useContext(AppCtx);
  if (!c) throw new Error("outside the application");
  return c;
}
