// The Settings dialog: account preferences (synced, or on this device in a
// local session), this device's settings, and the mode switch.
import { useState, useSyncExternalStore, type ComponentType, type ReactNode } from "react";
import { focusPrimary } from "../../components/dialogFocus";
import { Checkbox, Dialog, Switch, ToggleGroup } from "radix-ui";
import { Check, Settings as SettingsIcon } from "lucide-react";
import type { PreferencesSync } from "../../api/preferences";
import { readPreferences } from "../../api/preferences";
import { category, categoryReach, SETTINGS_REACH_ORDER, tierOf, type ReachTier } from "../../domain/categories";
import { formatDistance } from "../../domain/formats";
import { isRecord, KEYS, settingsReader, writeSetting, type KeyValueStorage } from "../../domain/settings";
import { useDialogs } from "../../state/dialogs";
import { useLayout } from "../../state/layout";
import { useModes } from "../../state/modes";
import { switchFlightDataMode, type ModeSwitchPorts } from "./modeSwitch";
import "./settings.css";

export const SYNCED_LINE = "Synced with your account — the web app uses the same settings.";
export const LOCAL_LINE = "Saved on this device (no account in this session).";

export interface SettingsPorts extends Omit<ModeSwitchPorts, "storage"> {
  storage: KeyValueStorage | null;
  preferences: PreferencesSync;
  localSession: boolean;
  /** The shown photo's profile-distance note (the profiles feature). */
  ProfileDistanceNote?: ComponentType;
}

function Section(props: { title: string; line?: string; children: ReactNode; testId?: string }) {
  return (
    <section className="settings-section" data-testid={props.testId}>
      <h3>{props.title}</h3>
      {props.line && <p className="settings-line">{props.line}</p>}
      <div className="settings-controls">{props.children}</div>
    </section>
  );
}

function Choice<T extends string>(props: {
  value: T;
  options: readonly { value: T; label: string }[];
  onChange(v: T): void;
  disabled?: boolean;
  label: string;
}) {
  return (
    <ToggleGroup.Root
      type="single"
      className="segmented"
      aria-label={props.label}
      value={props.value}
      disabled={props.disabled}
      onValueChange={(v) => {
        if (v) props.onChange(v as T);
      }}
    >
      {props.options.map((o) => (
        <ToggleGroup.Item key={o.value} value={o.value} className="segmented-item">
          {o.label}
        </ToggleGroup.Item>
      ))}
    </ToggleGroup.Root>
  );
}

function Toggle(props: { label: string; line?: string; checked: boolean; onChange(v: boolean): void; testId?: string }) {
  return (
    <label className="settings-toggle" data-testid={props.testId}>
      <span className="settings-toggle-text">
        <span className="settings-toggle-label">{props.label}</span>
        {props.line && <span className="settings-line">{props.line}</span>}
      </span>
      <Switch.Root className="switch" checked={props.checked} onCheckedChange={props.onChange} aria-label={props.label}>
        <Switch.Thumb className="switch-thumb" />
      </Switch.Root>
    </label>
  );
}

const TIERS: readonly { value: ReachTier; label: string }[] = [
  { value: "near", label: "Near" },
  { value: "medium", label: "Medium" },
  { value: "wide", label: "Wide" },
];

export function SettingsDialog(props: { ports: SettingsPorts }) {
  const { ports } = props;
  const open = useDialogs((d) => d.settings);
  const prefs = ports.preferences;
  useSyncExternalStore(
    (fn) => prefs.subscribe(fn),
    () => prefs.shown,
  );
  const loaded = prefs.loaded;
  const p = readPreferences(prefs.shown);
  const savePref = (patch: Record<string, unknown>) => void prefs.save({ ...(prefs.shown ?? {}), ...patch });

  const read = settingsReader(ports.storage);
  const [importMode, setImportMode] = useState(read.importMode);
  const [reopen, setReopen] = useState(read.reopenLastFolder);
  const panelSide = useLayout((l) => l.panelSide);
  const flightData = useModes((m) => m.flightData);
  const [modeError, setModeError] = useState<string | null>(null);
  const [switching, setSwitching] = useState(false);

  const setLocal = (key: string, value: string) => {
    if (!writeSetting(ports.storage, key, value)) console.warn(`[Settings] could not store ${key}`);
  };
  const radius = isRecord(prefs.shown?.searchRadius) ? prefs.shown.searchRadius : {};
  const Note = ports.ProfileDistanceNote;

  return (
    <Dialog.Root
      open={open}
      onOpenChange={(o) => {
        if (o) {
          setImportMode(read.importMode());
          setReopen(read.reopenLastFolder());
          setModeError(null);
        }
        useDialogs.setState({ settings: o });
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog settings-dialog" data-testid="settings-dialog" aria-describedby={undefined} onOpenAutoFocus={focusPrimary}>
          <div className="dialog-header">
            <Dialog.Title className="dialog-title">
              <SettingsIcon size={17} /> Settings
            </Dialog.Title>
          </div>
          <p className="settings-account-line" data-testid="settings-account-line">
            {ports.localSession ? LOCAL_LINE : SYNCED_LINE}
            {!loaded && <span className="muted"> Loading…</span>}
          </p>
          <div className="dialog-body settings-body">
            <Section title="Search radius" line="How far from the photo each category searches. Applies to the next search." testId="settings-radius">
              <div className="radius-rows">
                {SETTINGS_REACH_ORDER.map((id) => {
                  const c = category(id)!;
                  const tier = tierOf(id, radius[id]);
                  return (
                    <div className="radius-row" key={id} data-category={id}>
                      <span className="radius-icon" aria-hidden="true">
                        {c.icon}
                      </span>
                      <span className="radius-label">{c.label}</span>
                      <span className="radius-distance">{formatDistance(categoryReach(id, tier), p.units)}</span>
                      <Choice
                        label={`${c.label} search radius`}
                        value={tier}
                        options={TIERS}
                        disabled={!loaded}
                        onChange={(t) => savePref({ searchRadius: { ...radius, [id]: t } })}
                      />
                    </div>
                  );
                })}
              </div>
            </Section>
            <Section title="Units" testId="settings-units">
              <Choice
                label="Units"
                value={p.units}
                disabled={!loaded}
                options={[
                  { value: "metric", label: "Metric (km)" },
                  { value: "imperial", label: "Imperial (mi)" },
                ]}
                onChange={(u) => savePref({ units: u })}
              />
            </Section>
            <section className="settings-section">
              <Toggle
                label="Pins from flight data"
                line="Places land from the drone's flight data. Turn off to calibrate each photo by hand with an anchor (Calibrate)."
                checked={flightData}
                testId="settings-flight-data"
                onChange={(on) => {
                  if (switching) return;
                  setSwitching(true);
                  setModeError(null);
                  void switchFlightDataMode(on, ports)
                    .then((r) => {
                      if (typeof r === "object") setModeError(r.error);
                    })
                    .finally(() => setSwitching(false));
                }}
              />
              {modeError && (
                <p className="settings-error" role="alert" data-testid="settings-mode-error">
                  {modeError}
                </p>
              )}
            </section>
            <Section title="Layout" line="Which side the tools and panels dock on (this device only)." testId="settings-layout">
              <Choice
                label="Layout"
                value={panelSide}
                options={[
                  { value: "left", label: "Left" },
                  { value: "right", label: "Right" },
                ]}
                onChange={(side) => {
                  setLocal(KEYS.panelSide, side);
                  useLayout.setState({ panelSide: side });
                }}
              />
            </Section>
            <Section
              title="Opening a folder"
              line="Load every photo straight away, or pick which photos to load first (this device only)."
              testId="settings-opening"
            >
              <Choice
                label="Opening a folder"
                value={importMode}
                options={[
                  { value: "all", label: "Load all photos" },
                  { value: "select", label: "Choose photos first" },
                ]}
                onChange={(m) => {
                  setLocal(KEYS.importMode, m);
                  setImportMode(m);
                }}
              />
              <Toggle
                label="Reopen the last folder when Velmorant starts"
                checked={reopen}
                testId="settings-reopen"
                onChange={(on) => {
                  setLocal(KEYS.reopenLastFolder, on ? "on" : "off");
                  setReopen(on);
                }}
              />
            </Section>
            {Note && <Note />}
            <Section
              title="Distance measure"
              line="Straight line is as the crow flies; Route is the driving route from the anchor."
              testId="settings-measure"
            >
              <Choice
                label="Distance measure"
                value={p.distanceMeasure}
                disabled={!loaded}
                options={[
                  { value: "straight", label: "Straight line" },
                  { value: "route", label: "Route distance" },
                ]}
                onChange={(m) => savePref({ distanceMeasure: m })}
              />
            </Section>
            <Section
              title="Distance format"
              line="Drive/walk times are computed for the POIs you enable, measured from the anchor."
              testId="settings-format"
            >
              <Choice
                label="Distance format"
                value={p.distanceDisplay}
                disabled={!loaded}
                options={[
                  { value: "distance", label: "Distance" },
                  { value: "driveTime", label: "Drive time" },
                  { value: "walkTime", label: "Walk time" },
                ]}
                onChange={(d) => savePref({ distanceDisplay: d })}
              />
              {p.units === "metric" && (
                <label className="check-row settings-km">
                  <Checkbox.Root
                    className="checkbox"
                    checked={p.metricKm}
                    disabled={!loaded}
                    onCheckedChange={(c) => savePref({ metricKm: c === true })}
                  >
                    <Checkbox.Indicator>
                      <Check size={12} strokeWidth={3} />
                    </Checkbox.Indicator>
                  </Checkbox.Root>
                  Show label distances of 1km+ as km (nearest 50m — "1.25km")
                </label>
              )}
            </Section>
          </div>
          <div className="dialog-footer">
            <Dialog.Close asChild>
              <button type="button" className="btn btn-primary" data-autofocus>
                Done
              </button>
            </Dialog.Close>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
