// Sidecars: each photo's `.velmor` document. Other features import from here.
export * from "./document";
export * from "./persistence";
