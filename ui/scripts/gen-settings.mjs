#!/usr/bin/env node
// Writes the built-in renderer settings documents, ui/src/settings/schema.json and
// ui/src/settings/presets.json, from settings-table.mjs. Run: node ui/scripts/gen-settings.mjs
// The native side compiles the same two files in, so their text is part of the build: the
// defaults of float settings are written as float literals (1583.0), which the native side
// passes on to the renderer's INI file as they stand.

import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as table from './settings-table.mjs';

// A number that must be written with a fraction part even when it is whole.
class FloatLiteral {
  constructor(value) {
    this.value = value;
  }
}

const floatTypes = new Set(['float', 'viewDistance']);

function settingEntry(row, section) {
  const isFloat = floatTypes.has(row.type);
  const entry = { section: section.id };
  if (row.group !== undefined) entry.group = row.group;
  entry.label = row.label;
  entry.type = row.type;
  entry.help = row.help;
  if (row.options !== undefined) entry.options = row.options;
  entry.default = isFloat ? new FloatLiteral(row.default) : row.default;
  for (const field of ['min', 'max', 'step']) {
    if (row[field] !== undefined) entry[field] = row[field];
  }
  if (isFloat) entry.decimals = row.decimals ?? 2;
  for (const field of ['unit', 'scale', 'engineMin', 'engineMax', 'enabledWhen', 'off']) {
    if (row[field] !== undefined) entry[field] = row[field];
  }
  if (table.globalOnly.includes(row.key) || table.globalOnlySections.includes(section.id)) {
    entry.globalOnly = true;
  }
  entry.level = table.essentials.includes(row.key) ? 'essential' : section.level === 'expert' ? 'expert' : 'advanced';
  return entry;
}

export function buildSchema() {
  const settings = {};
  for (const section of table.sections) {
    for (const row of section.settings) {
      if (Object.hasOwn(settings, row.key)) throw new Error(`setting ${row.key} is listed twice`);
      settings[row.key] = settingEntry(row, section);
    }
  }
  for (const key of [...table.essentials, ...table.globalOnly]) {
    if (!Object.hasOwn(settings, key)) throw new Error(`unknown setting ${key}`);
  }
  return {
    schemaVersion: 1,
    emberlith: table.emberlithVersion,
    essentials: table.essentials,
    sections: table.sections.map((s) => ({
      id: s.id,
      title: s.title,
      settings: s.settings.map((row) => row.key),
      level: s.level,
    })),
    settings,
  };
}

export function buildPresets() {
  return table.presets;
}

function scalar(value) {
  if (value instanceof FloatLiteral) {
    const text = JSON.stringify(value.value);
    return /[.eE]/.test(text) ? text : `${text}.0`;
  }
  return JSON.stringify(value);
}

const isContainer = (value) => value !== null && typeof value === 'object' && !(value instanceof FloatLiteral);
const lineWidth = 110;

function compact(value) {
  if (!isContainer(value)) return scalar(value);
  if (Array.isArray(value)) return `[${value.map(compact).join(', ')}]`;
  return `{${Object.entries(value).map(([k, v]) => `${JSON.stringify(k)}: ${compact(v)}`).join(', ')}}`;
}

// Pretty JSON that keeps a container on one line when it fits.
function render(value, indent = '') {
  if (!isContainer(value)) return scalar(value);
  const one = compact(value);
  if (indent.length + one.length <= lineWidth) return one;
  const inner = `${indent}  `;
  if (Array.isArray(value) && !value.some(isContainer)) {
    // Scalars fill the lines.
    const lines = [];
    let line = '';
    for (const item of value.map(scalar)) {
      if (line && inner.length + line.length + item.length + 2 > lineWidth) {
        lines.push(line);
        line = '';
      }
      line += line ? ` ${item},` : `${item},`;
    }
    lines.push(line.slice(0, -1));
    return `[\n${lines.map((l) => inner + l).join('\n')}\n${indent}]`;
  }
  if (Array.isArray(value)) {
    return `[\n${value.map((v) => inner + render(v, inner)).join(',\n')}\n${indent}]`;
  }
  const fields = Object.entries(value).map(([k, v]) => `${inner}${JSON.stringify(k)}: ${render(v, inner)}`);
  return `{\n${fields.join(',\n')}\n${indent}}`;
}

export const renderDocument = (doc) => `${render(doc)}\n`;

const outDir = join(dirname(fileURLToPath(import.meta.url)), '..', 'src', 'settings');
export const outputs = () => [
  [join(outDir, 'schema.json'), renderDocument(buildSchema())],
  [join(outDir, 'presets.json'), renderDocument(buildPresets())],
];

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  for (const [path, text] of outputs()) writeFileSync(path, text);
}
