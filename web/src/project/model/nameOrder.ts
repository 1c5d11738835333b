// Names compared in the user's language. The collator is made at the first comparison, not as its
// module loads: a page's first collator loads the engine's collation data (about 10 ms here), and
// the modules that hold one run before the first screen, which mostly sorts without comparing
// names at all (projects by their times).

export interface NameOrder {
  compare(a: string, b: string): number;
}

export function nameOrder(options?: Intl.CollatorOptions): NameOrder {
  let collator: Intl.Collator | undefined;
  return { compare: (a, b) => (collator ??= new Intl.Collator(undefined, options)).compare(a, b) };
}
