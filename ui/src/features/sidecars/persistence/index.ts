// Keeping the photos' sidecars in step with their edit state.
export * from "./engine";
export { createIdentityResolver, identityOf, HASH_CHUNK } from "./identity";
export type { IdentityResolver, IdentityResult, ResolveOptions } from "./identity";
export type { Clock, Notices, PersistencePorts, SessionModel, SidecarSlot, SidecarStore } from "./ports";
export * from "./texts";
