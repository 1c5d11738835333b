// What the script benchmarks share: the system's work and its baseline take turns round by round,
// so load from the rest of a shared machine falls on both alike, and each figure is the median of
// its rounds (one slow round moves a mean or a best round, not this).

// Fewer rounds than this leave the median at the mercy of one slow round.
export const MIN_ROUNDS = 5;

// Smoke passes (CI) check that the benchmark runs, not that it meets its goal.
export const smoke = Boolean(process.env.LQ_BENCH_SMOKE);

// The middle value (the mean of the two middle ones for an even count); 0 for none.
export function median(values) {
  if (values.length === 0) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// The rounds asked for, at least MIN_ROUNDS outside a smoke pass.
export function roundsOf(asked) {
  const rounds = Math.max(1, Math.floor(Number(asked)) || 1);
  return smoke ? rounds : Math.max(MIN_ROUNDS, rounds);
}

// Runs each side once a round, in the order given, for `rounds` rounds; each side's results in
// round order, by side name.
export async function alternate(rounds, sides) {
  const results = Object.fromEntries(Object.keys(sides).map((name) => [name, []]));
  for (let round = 0; round < rounds; round += 1) {
    for (const [name, run] of Object.entries(sides)) results[name].push(await run(round));
  }
  return results;
}

// Prints the verdict; a missed goal fails the run, except in a smoke pass.
export function judge(met, goal) {
  console.log(met ? `within the goal (${goal})` : `outside the goal: ${goal}`);
  if (!met && !smoke) process.exitCode = 1;
}
