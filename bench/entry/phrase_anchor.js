// The anchor of the phrase parser benchmark: chrono-node parsing the same phrases.
// Usage: node phrase_anchor.js <chrono-node package folder> <reference time, ISO 8601> <rounds>
// The phrases come on standard input, one per line. Each phrase is parsed by chrono-node's casual parser of its
// language (Russian when it holds a Cyrillic letter, English otherwise), as an application using chrono-node would;
// prints the mean time per phrase in microseconds.
'use strict';

const [packageDir, reference, roundsText] = process.argv.slice(2);
const chrono = require(packageDir);
const now = new Date(reference);
const rounds = Number(roundsText);

const phrases = require('fs').readFileSync(0, 'utf8').split('\n').filter((line) => line.length > 0);
const parsers = phrases.map((phrase) => (/[А-Яа-яЁё]/.test(phrase) ? chrono.ru.casual : chrono.en.casual));

let found = 0;
const parseAll = () => {
    for (let k = 0; k < phrases.length; ++k) found += parsers[k].parse(phrases[k], now, { forwardDate: true }).length;
};
// Warm-up: the just-in-time compiler settles on the parsers' hot paths.
for (let round = 0; round < 20; ++round) parseAll();

let total = 0n;
for (let k = 0; k < phrases.length; ++k) {
    const start = process.hrtime.bigint();
    for (let round = 0; round < rounds; ++round) found += parsers[k].parse(phrases[k], now, { forwardDate: true }).length;
    total += process.hrtime.bigint() - start;
}
const micros = Number(total) / 1000 / (phrases.length * rounds);
process.stdout.write(`${micros.toFixed(3)} ${found}\n`);
