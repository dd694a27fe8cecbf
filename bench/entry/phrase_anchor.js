// The anchor of the phrase parser benchmark: chrono-node parsing the same phrases.
// Usage: node phrase_anchor.js <chrono-node package folder> <reference time, ISO 8601, "varied" or "walked"> <rounds>
// The phrases come on standard input, one per line. Each phrase is parsed by chrono-node's casual parser of its
// language (Russian when it holds a Cyrillic letter, English otherwise), as an application using chrono-node would;
// prints the mean time per phrase in microseconds.
// With a reference time, each phrase is parsed <rounds> times in a row against it. With "varied", the first line
// of the input holds the "now"s ("instant|offset minutes;" each); pass p parses phrase k against the "now"
// (k + p) modulo their number (its instant, in its zone's offset), and <rounds> passes over all phrases are timed.
// "walked" reads the "now"s the same way and gives each parse one of its own: pass p parses phrase k against the
// "now" p * (the number of phrases) + k (modulo their number, in the warm-up).
'use strict';

const [packageDir, reference, roundsText] = process.argv.slice(2);
const chrono = require(packageDir);
const rounds = Number(roundsText);

const lines = require('fs').readFileSync(0, 'utf8').split('\n');
const walked = reference === 'walked';
const varied = walked || reference === 'varied';
const nows = varied
    ? lines.shift().split(';').filter((now) => now.length > 0).map((now) => {
        const [instant, offset] = now.split('|');
        return { instant: new Date(instant), timezone: Number(offset) };
    })
    : [new Date(reference)];
const phrases = lines.filter((line) => line.length > 0);
const parsers = phrases.map((phrase) => (/[А-Яа-яЁё]/.test(phrase) ? chrono.ru.casual : chrono.en.casual));

let found = 0;
const pass = (p) => {
    for (let k = 0; k < phrases.length; ++k)
        found += parsers[k].parse(phrases[k], nows[(walked ? p * phrases.length + k : k + p) % nows.length],
            { forwardDate: true }).length;
};
// Warm-up: the just-in-time compiler settles on the parsers' hot paths.
for (let round = 0; round < 20; ++round) pass(round);

let total = 0n;
if (varied) {
    const start = process.hrtime.bigint();
    for (let p = 0; p < rounds; ++p) pass(p);
    total = process.hrtime.bigint() - start;
} else {
    for (let k = 0; k < phrases.length; ++k) {
        const start = process.hrtime.bigint();
        for (let round = 0; round < rounds; ++round) found += parsers[k].parse(phrases[k], nows[0], { forwardDate: true }).length;
        total += process.hrtime.bigint() - start;
    }
}
const micros = Number(total) / 1000 / (phrases.length * rounds);
process.stdout.write(`${micros.toFixed(3)} ${found}\n`);
