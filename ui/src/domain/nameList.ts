// File names in messages: "a", "a and b", "a, b and c", and past three
// "a, b, c and 2 more photos".

export function nameList(names: readonly string[]): string {
  if (names.length <= 1) return names[0] ?? "";
  if (names.length <= 3) return `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`;
  const more = names.length - 3;
  return `${names.slice(0, 3).join(", ")} and ${more} more photo${more === 1 ? "" : "s"}`;
}
