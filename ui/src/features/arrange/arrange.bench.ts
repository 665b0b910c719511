// @vitest-environment node
// Time per arrangement on scenes that spend the whole search budget
// (npx vitest bench --run src/features/arrange).
import { bench, describe } from "vitest";
import { arrangeLabels } from ".";
import { clusterScene } from "./scenes";

const scenes = {
  "40 labels in one cluster": clusterScene(40, 1, 0.3),
  "80 labels spread": clusterScene(80, 3, 0.6),
};

for (const [name, input] of Object.entries(scenes)) {
  const out = arrangeLabels(input);
  const greedyOnly = arrangeLabels(input, { searchBudget: 0 }).operations;
  console.log(
    `[Bench] ${name}: ${out.operations} operations (${out.operations - greedyOnly} in the search), ` +
      `${out.moved.length} moved, ${out.unplaced.length} left`,
  );
}

describe("arrangeLabels", () => {
  for (const [name, input] of Object.entries(scenes)) {
    bench(name, () => {
      arrangeLabels(input);
    });
  }
});
