// The interface's import rules, checked by `npm run deps` (scripts/test runs it
// before the unit tests). The feature folders under src/features stand in one
// order, lowest first: a feature imports only features below it, and only
// through their index.ts. features/app is the composition root and comes last;
// only src/main.tsx imports it. The shared folders (state, domain, platform,
// api, services, components, actions) import no feature. No import cycles
// anywhere. Tests and benchmarks are left out: they may reach into any feature.
const fs = require("node:fs");
const path = require("node:path");

/** The feature folders, lowest first. A new feature folder takes its place here. */
const FEATURE_ORDER = [
  "camera",
  "sidecars",
  "preview",
  "tool-panel",
  "settings",
  "folder",
  "filmstrip",
  "canvas",
  "arrange",
  "places",
  "place-search",
  "profiles",
  "library",
  "canvas-tools",
  "positioning",
  "origin",
  "georef",
  "auto-poi",
  "edit-image",
  "ai-edit",
  "export",
  "onboarding",
  "app",
];

const folders = fs
  .readdirSync(path.join(__dirname, "src", "features"), { withFileTypes: true })
  .filter((e) => e.isDirectory())
  .map((e) => e.name);
const unplaced = folders.filter((f) => !FEATURE_ORDER.includes(f));
const gone = FEATURE_ORDER.filter((f) => !folders.includes(f));
if (unplaced.length || gone.length || new Set(FEATURE_ORDER).size !== FEATURE_ORDER.length || FEATURE_ORDER.at(-1) !== "app") {
  throw new Error(
    `.dependency-cruiser.cjs: FEATURE_ORDER must list every folder of src/features once, app last` +
      (unplaced.length ? `; not placed: ${unplaced.join(", ")}` : "") +
      (gone.length ? `; no such folder: ${gone.join(", ")}` : ""),
  );
}

const feature = (name) => `^src/features/${name}/`;
const anyOf = (names) => `^src/features/(${names.join("|")})/`;

/** One rule per feature but the last: none of the features above it. */
const layerRules = FEATURE_ORDER.slice(0, -1).map((name, i) => ({
  name: `layer-${name}`,
  comment: `features/${name} imports only features below it in FEATURE_ORDER (.dependency-cruiser.cjs)`,
  severity: "error",
  from: { path: feature(name) },
  to: { path: anyOf(FEATURE_ORDER.slice(i + 1)) },
}));

module.exports = {
  forbidden: [
    {
      name: "no-circular",
      comment: "An import cycle: no module of it can be read, tested or loaded on its own",
      severity: "error",
      from: {},
      to: { circular: true },
    },
    ...layerRules,
    {
      name: "feature-through-index",
      comment: "Another feature is imported through its index.ts only",
      severity: "error",
      from: { path: "^src/features/([^/]+)/" },
      to: { path: "^src/features/[^/]+/", pathNot: ["^src/features/$1/", "^src/features/[^/]+/index\\.tsx?$"] },
    },
    {
      name: "shared-imports-no-feature",
      comment: "The shared folders sit below every feature; only src/main.tsx imports one (the composition root, features/app)",
      severity: "error",
      from: { path: "^src/", pathNot: ["^src/features/", "^src/main\\.tsx$"] },
      to: { path: "^src/features/" },
    },
  ],
  options: {
    doNotFollow: { path: "node_modules" },
    exclude: { path: "\\.(test|bench)\\.tsx?$" },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: "tsconfig.json" },
    enhancedResolveOptions: {
      exportsFields: ["exports"],
      conditionNames: ["import", "require", "node", "default", "types"],
      extensions: [".ts", ".tsx", ".js", ".jsx", ".json"],
    },
  },
};
