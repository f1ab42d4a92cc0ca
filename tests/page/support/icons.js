'use strict';
// Every type's variants in library order: the five classes, with the lock positions of t12 and the
// output states of t25 (which has no plain error picture).
const plain = ['na', 'ok', 'lost', 'error', 'alarm'];
const expectedVariants = {};
for (const type of [...Array(22).keys()].map((i) => i + 1).concat([25, 26, 27, 28, 29, 30, 31, 32, 33, 34])) {
  expectedVariants[type] = plain;
}
expectedVariants[12] = plain.concat(['na111', 'na112', 'na113', 'ok112', 'lost111', 'lost112', 'lost113', 'error111',
  'error112', 'error113', 'alarm113']);
expectedVariants[25] = ['na', 'ok', 'lost', 'alarm', 'error100', 'error101'];

module.exports = { expectedVariants };
