// @vitest-environment node
// Time per arrangement on scenes that spend the whole search budget, beside
// the greedy phase alone as the floor (npx vitest bench --run src/features/arrange).
import { bench, describe } from "vitest";
import { arrangeLabels } from ".";
import { clusterScene } from "./scenes";

const scenes = {
  "40 labels in one cluster": clusterScene(40, 3, 0.2),
  "80 labels spread": clusterScene(80, 4, 0.6),
};

for (const [name, input] of Object.entries(scenes)) {
  const out = arrangeLabels(input);
  const greedyOnly = arrangeLabels(input, { searchBudget: 0 });
  console.log(
    `[Bench] ${name}: ${out.operations} operations (${out.operations - greedyOnly.operations} in the search), ` +
      `${out.moved.length} moved, ${out.unplaced.length} left (greedy alone: ${greedyOnly.unplaced.length} left)`,
  );
}

const options = { time: 3000, warmupIterations: 5 };

describe("arrangeLabels", () => {
  for (const [name, input] of Object.entries(scenes)) {
    bench(name, () => {
      arrangeLabels(input);
    }, options);
    bench(`${name}, greedy phase alone (floor)`, () => {
      arrangeLabels(input, { searchBudget: 0 });
    }, options);
  }
});
