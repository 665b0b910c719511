// The interface's root: a suspense boundary (the loading screen) around the
// run's context, then the sign-in gate.
import { Suspense, use, useSyncExternalStore } from "react";
import { HintProvider } from "../../components/Hint";
import { Application } from "./Application";
import { appContext } from "./bootstrap";
import { AppCtx, useApp } from "./context";
import { LoadingScreen, SignInScreen } from "./screens";
import "./app.css";

/** Loading while the account loads; the sign-in screen when signed out; else the application. */
function Gate() {
  const { webApi } = useApp();
  const account = webApi.account;
  const state = useSyncExternalStore(
    (fn) => account.subscribe(fn),
    () => (!account.isLoaded() ? "loading" : account.isSignedIn() ? "in" : "out"),
  );
  if (state === "loading") return <LoadingScreen />;
  if (state === "out") return <SignInScreen />;
  return <Application />;
}

function WithContext() {
  const ctx = use(appContext());
  return (
    <AppCtx.Provider value={ctx}>
      <Gate />
    </AppCtx.Provider>
  );
}

export function Root() {
  return (
    <HintProvider>
      <Suspense fallback={<LoadingScreen />}>
        <WithContext />
      </Suspense>
    </HintProvider>
  );
}
