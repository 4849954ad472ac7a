import { describe, expect, it } from 'vitest';
import presetsJson from '../settings/presets.json';
import schemaJson from '../settings/schema.json';
import { readAccountDetails, readNewsFeed, readNewsPage, readPresets, readSchema, readSettingsFile } from './guards';

const post = { id: 7, title: 'T', date: '2026-12-12T10:00:00Z', realm: 'veskaroth', url: 'https://x/', markdown: 'm', images: [] };

describe('readNewsFeed', () => {
  it.each<[string, unknown, unknown]>([
    ['a whole document', { updated: '1', announcements: [post], changelog: [], pages: { announcements: 2, changelog: 1 } },
      { updated: '1', announcements: [post], changelog: [], pages: { announcements: 2, changelog: 1 } }],
    ['a post without images', { announcements: [{ ...post, images: undefined }] },
      { updated: '', announcements: [{ ...post, images: [] }], changelog: [] }],
    ['no lists at all', { updated: '1' }, { updated: '1', announcements: [], changelog: [] }],
    ['lists that are not lists', { announcements: 'x', changelog: { a: 1 } }, { updated: '', announcements: [], changelog: [] }],
    ['not a document', null, { updated: '', announcements: [], changelog: [] }],
    ['posts without an id, or not objects', { announcements: [{ title: 'no id' }, 3, null, post] },
      { updated: '', announcements: [post], changelog: [] }],
    ['mistyped fields', { changelog: [{ id: 'a', title: 5, date: null, realm: 7, url: {}, markdown: [], images: [{ url: 3 }, { url: 'u' }] }] },
      { updated: '', announcements: [], changelog: [{ id: 'a', title: '', date: '', realm: null, url: '', markdown: '', images: [{ url: 'u', width: 0, height: 0 }] }] }],
    ['pages that are not numbers', { pages: { announcements: 'two' } },
      { updated: '', announcements: [], changelog: [], pages: { announcements: 1, changelog: 1 } }],
  ])('reads %s', (_, raw, read) => {
    expect(readNewsFeed(raw)).toEqual(read);
  });

  it('reads a page answer the same way', () => {
    expect(readNewsPage({ posts: [post, { id: null }] })).toEqual({ posts: [post] });
    expect(readNewsPage(null)).toEqual({ posts: [] });
  });
});

describe('readAccountDetails', () => {
  const last = { name: 'Ayla', level: 80, race: 4, cls: 11, online: false, armory: 'https://a/', zone: 'Dalaran', lastPlayed: 5 };
  it.each<[string, unknown, unknown]>([
    ['null (signed out)', null, null],
    ['a whole answer', { vornites: 12, avatar: 'https://a/p.png', realms: { veskaroth: { count: 2, last } } },
      { vornites: 12, avatar: 'https://a/p.png', realms: { veskaroth: { count: 2, last } } }],
    ['no balance and no realms', { avatar: 3 }, { vornites: null, realms: {} }],
    ['a realm entry without a character', { vornites: 1, realms: { veskaroth: { count: '2' }, bad: 'x' } },
      { vornites: 1, realms: { veskaroth: { count: 0 } } }],
    ['a character without a name', { vornites: 1, realms: { veskaroth: { count: 1, last: { level: 3 } } } },
      { vornites: 1, realms: { veskaroth: { count: 1 } } }],
    ['a character with mistyped fields', { vornites: 1, realms: { v: { count: 1, last: { name: 'B', level: 'x', online: 'yes', guild: 4, raceIcon: null } } } },
      { vornites: 1, realms: { v: { count: 1, last: { name: 'B', level: 0, race: 0, cls: 0, online: false, armory: '' } } } }],
  ])('reads %s', (_, raw, read) => {
    expect(readAccountDetails(raw)).toEqual(read);
  });
});

describe('readSchema', () => {
  it('drops what a package copy gets wrong', () => {
    const own = readSchema({
      essentials: ['A', 'Gone', 3],
      sections: [{ id: 'a', settings: ['A', 'Gone'] }, { title: 'no id' }],
      settings: { A: { type: 'bool', default: true }, B: { type: 'bool' }, C: 'x' },
    });
    expect(own).toEqual({
      essentials: ['A'],
      sections: [{ id: 'a', title: 'a', settings: ['A'], level: 'advanced' }],
      settings: { A: { type: 'bool', default: true } },
    });
    expect(readSchema(null)).toEqual({ essentials: [], sections: [], settings: {} });
  });

  it.each<[string, unknown, unknown]>([
    ['an unknown type, kept to be edited as text', { type: 'colour', default: '#fff' }, { type: 'colour', default: '#fff' }],
    ['options that are not a list', { type: 'choice', default: 1, options: 'x' }, { type: 'choice', default: 1 }],
    ['options with mistyped entries', { type: 'choice', default: 1, options: [{ value: 1 }, { value: 'x', label: 'X' }, 2] },
      { type: 'choice', default: 1, options: [{ value: 1, label: '1' }] }],
    ['conditions that are not a list', { type: 'bool', default: true, enabledWhen: { key: 'A' } }, { type: 'bool', default: true }],
    ['mistyped conditions', { type: 'bool', default: true, enabledWhen: [{ key: 'A', is: 'yes' }, { not: 0 }, { key: 'B', not: 0 }] },
      { type: 'bool', default: true, enabledWhen: [{ key: 'A' }, { key: 'B', not: 0 }] }],
    ['texts and numbers of the wrong type', { type: 'float', default: 1, label: { en: 'x' }, help: 3, min: '0', max: 4, decimals: null, unit: 5 },
      { type: 'float', default: 1, max: 4 }],
    ['a default that is an object', { type: 'float', default: { v: 1 } }, undefined],
  ])('reads a setting with %s', (_, raw, read) => {
    expect(readSchema({ settings: { K: raw } }).settings.K).toEqual(read);
  });

  it('keeps the built-in schema whole, but for what the page does not read', () => {
    const settings = schemaJson.settings as Record<string, Record<string, unknown>>;
    expect(readSchema(schemaJson)).toEqual({
      essentials: schemaJson.essentials,
      sections: schemaJson.sections,
      settings: Object.fromEntries(
        Object.entries(settings).map(([key, { globalOnly: _, level: __, ...rest }]) => [key, rest]),
      ),
    });
  });
});

describe('readPresets', () => {
  it('keeps the built-in presets and drops values that are not numbers or switches', () => {
    expect(readPresets(presetsJson).presets.map((p) => p.values)).toEqual(presetsJson.presets.map((p) => p.values));
    expect(readPresets({ presets: [{ id: 'a', values: { A: 1, B: 'x', C: true, D: null } }, { values: {} }] })).toEqual({
      default: '',
      presets: [{ id: 'a', values: { A: 1, C: true } }],
    });
  });
});

describe('readSettingsFile', () => {
  it('keeps the INI texts and drops other values', () => {
    const file = readSettingsFile({ schema: null, presets: null, values: { A: '1', B: 2, C: null }, path: 'Q.ini' });
    expect(file).toEqual({
      schema: { essentials: [], sections: [], settings: {} },
      presets: { default: '', presets: [] },
      values: { A: '1' },
      path: 'Q.ini',
    });
  });

  it('refuses an answer that is no document, so the settings count as unreadable', () => {
    expect(() => readSettingsFile('x')).toThrow();
  });
});
