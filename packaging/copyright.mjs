// Writes the Debian package's machine-readable copyright file: the project's own files, the
// heading font's stand-in, and every npm package the page bundles, read from ui/package-lock.json
// (production packages only) with the copyright lines and licence texts of the installed copies
// in ui/node_modules.
//
//   node packaging/copyright.mjs <project folder> <output file> <maintainer>

import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [root, output, maintainer] = process.argv.slice(2);
if (!root || !output || !maintainer) {
  console.error('usage: copyright.mjs <project folder> <output file> <maintainer>');
  process.exit(2);
}
const ui = join(root, 'ui');

// npm's licence names as Debian spells them.
const debianName = { MIT: 'Expat', ISC: 'ISC', '0BSD': '0BSD', 'OFL-1.1': 'OFL-1.1' };

// A field's value in DEP-5 form: continuation lines start with a blank, empty ones are ".".
const field = (name, lines) =>
  `${name}: ${lines[0]}` + lines.slice(1).map((l) => `\n ${l.trim() === '' ? '.' : l.trimEnd()}`).join('');

const licenceFile = (folder) => readdirSync(folder).find((f) => /^licen[cs]e(\.(md|txt))?$/i.test(f));

// A notice line, not the word in a sentence of the licence ("COPYRIGHT HOLDERS BE LIABLE").
const isCopyrightLine = (line) => /^\s*copyright\s*(\(c\)|©|\d)/i.test(line);

// The licence text of a package's LICENSE file: without its copyright lines, its heading and the
// blank lines around it.
function licenceText(folder) {
  const lines = readFileSync(join(folder, licenceFile(folder)), 'utf8').split('\n');
  const text = lines.filter((l) => !isCopyrightLine(l) && !/^\s*(\(the )?mit license\)?\s*$/i.test(l));
  while (text.length && text[0].trim() === '') text.shift();
  while (text.length && text.at(-1).trim() === '') text.pop();
  return text;
}

const lock = JSON.parse(readFileSync(join(ui, 'package-lock.json'), 'utf8'));
const packages = [];
for (const [path, entry] of Object.entries(lock.packages)) {
  // Type declarations are read by the type check only; nothing of them reaches the page.
  if (path === '' || entry.dev || entry.devOptional || /(^|\/)node_modules\/@types\//.test(path)) continue;
  const licence = debianName[entry.license];
  if (!licence) {
    console.error(`copyright.mjs: ${path}: no Debian name for the licence "${entry.license}"`);
    process.exit(1);
  }
  const folder = join(ui, path);
  const name = path.replace(/^.*node_modules\//, '');
  const holders = readFileSync(join(folder, licenceFile(folder)), 'utf8')
    .split('\n')
    .filter(isCopyrightLine)
    .map((l) => l.trim().replace(/^copyright\s*(\(c\)|©)?\s*/i, ''));
  if (holders.length === 0) holders.push(`the authors of ${name}`);
  packages.push({ path, name, version: entry.version, licence, folder, holders: [...new Set(holders)] });
}
packages.sort((a, b) => (a.path < b.path ? -1 : 1));

// The heading font's stand-in comes with its Debian copyright file.
const fontCopyright = readFileSync(join(ui, 'public/friz-quadrata-LICENSE.txt'), 'utf8');
const fontHolders = [];
for (const line of fontCopyright.split('\n').slice(fontCopyright.split('\n').findIndex((l) => l.startsWith('Copyright:')))) {
  if (fontHolders.length && !line.startsWith(' ')) break;
  fontHolders.push(line.replace(/^Copyright:/, '').trim());
}

const paragraphs = [
  [
    'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/',
    'Upstream-Name: veskaroth-launcher',
    `Upstream-Contact: ${maintainer}`,
    field('Comment', [
      'The program holds the page (ui/) with the fonts and npm packages it bundles, listed',
      'below. It is also built with the header-only libraries asio (BSL-1.0) and nlohmann-json',
      '(Expat), whose terms are in the copyright files of the Debian packages libasio-dev and',
      'nlohmann-json3-dev.',
    ]),
  ].join('\n'),
  [
    'Files: *',
    'Copyright: The Veskaroth launcher developers',
    field('License', [
      'none',
      'No licence has been chosen for the project\'s own files. Until one is, their authors',
      'reserve all rights: they may not be copied, changed or passed on beyond what the law',
      'allows without a licence.',
    ]),
  ].join('\n'),
  [
    'Files: ui/public/friz-quadrata.ttf ui/public/friz-quadrata-LICENSE.txt',
    field('Copyright', fontHolders),
    'License: OFL-1.1',
    'Comment: Quattrocento from Debian\'s fonts-quattrocento, served under the name friz-quadrata.ttf.',
  ].join('\n'),
  ...packages.map((p) =>
    [
      `Files: ${join('ui', p.path)}/*`,
      field('Copyright', p.holders),
      `License: ${p.licence}`,
      `Comment: ${p.name} ${p.version}`,
    ].join('\n'),
  ),
  // Each licence's text, as the first package under it ships it.
  ...[...new Set(packages.map((p) => p.licence))].sort().map((licence) =>
    field('License', [licence, ...licenceText(packages.find((p) => p.licence === licence).folder)]),
  ),
];
writeFileSync(output, paragraphs.join('\n\n') + '\n');
