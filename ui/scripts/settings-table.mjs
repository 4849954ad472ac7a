// The reviewed source of the built-in renderer settings documents. `gen-settings.mjs` turns it into
// ui/src/settings/schema.json and ui/src/settings/presets.json; edit this table, never the output.
//
// Row helpers, one per setting type. Number ranges are the slider's; `engine` widens the range the
// renderer accepts for typed values. Floats keep 2 decimals unless a row says otherwise.

export const emberlithVersion = '0.7.0';

export const essentials = [
  'Quality', 'Density', 'Shafts', 'LampLight', 'LampFog', 'NightDarkness',
  'Lantern', 'Relief', 'WaterReflect', 'WetSurfaces', 'FarClipMax', 'Saturation',
];

// Settings the renderer keeps once for the whole game rather than per zone; the settings of the
// debug, engine, hotkeys and zones sections are added to it by section.
export const globalOnly = [
  'Quality', 'ShaftMemory', 'SkyboxMoons', 'ObjectLamps', 'Lantern', 'Relief', 'ReliefModels',
  'WaterMemory', 'TerrainMaterials', 'Underwater', 'LiquidDepth', 'FarClipMax',
];
export const globalOnlySections = ['debug', 'engine', 'hotkeys', 'zones'];

const on = (key) => ({ key, is: true });
const off = (key) => ({ key, is: false });
const not = (key, value) => ({ key, not: value });

const float = (key, label, help, def, min, max, more = {}) => ({ key, type: 'float', label, help, default: def, min, max, ...more });
const int = (key, label, help, def, min, max) => ({ key, type: 'int', label, help, default: def, min, max });
const bool = (key, label, help, def, more = {}) => ({ key, type: 'bool', label, help, default: def, ...more });
const choice = (key, label, help, def, options) => ({
  key, type: 'choice', label, help, default: def,
  options: options.map(([value, text]) => ({ value, label: text })),
});
const hotkey = (key, label, help, def) => ({ key, type: 'hotkey', label, help, default: def });
const text = (key, label, help, def) => ({ key, type: 'text', label, help, default: def });
const zoneList = (key, label, help, ids) => ({ key, type: 'zoneList', label, help, default: ids.join(',') });
const zoneFactors = (key, label, help, pairs) => ({
  key, type: 'zoneFactors', label, help,
  default: pairs.map(([id, factor]) => `${id}:${factor}`).join(','),
});

// Renderer range 0–10 behind a 0–4 slider.
const wide = { engineMin: 0, engineMax: 10 };
const yd = (decimals) => ({ unit: 'yd', decimals });
const shaftsOn = { enabledWhen: [on('LightShafts')] };
const shaftsWithoutMemory = { enabledWhen: [on('LightShafts'), off('ShaftMemory')] };
const banksOn = { enabledWhen: [not('Banks', 0)] };
const reliefPart = (key, label, help, group) =>
  float(key, label, help, 1, 0, 3, { group, step: 0.05, enabledWhen: [on('Relief')] });

// Zone ids of the zone defaults. ZoneDensity thins the fog of most zones to a fifth, with its own
// factor for a few.
const thinZones = [
  4, 8, 12, 14, 15, 16, 17, 28, 33, 36, 40, 41, 44, 46, 47, 51, 65, 66, 67, 85, 130, 139, 141, 148,
  206, 209, 210, 215, 357, 361, 394, 400, 405, 440, 490, 491, 493, 495, 618, 717, 719, 721, 722,
  796, 1176, 1196, 1377, 1477, 1497, 1581, 1583, 1584, 1637, 1638, 1657, 1941, 2017, 2057, 2100,
  2367, 2437, 2557, 2597,
];
const ownFactorZones = [
  [1, 0.09], [38, 0.33], [11, 0.1], [45, 0.11], [267, 0.21], [1537, 0.16], [2257, 0.19],
  [1519, 0.15], [331, 0.21], [406, 0.24], [1337, 0.37], [3, 0.12], [10, 0.1],
];
const zoneDensityPairs = [...thinZones.map((id) => [id, 0.2]), ...ownFactorZones].sort((a, b) => a[0] - b[0]);
const dryZones = [3, 4, 14, 17, 46, 51, 400, 405, 440, 1377, 1941, 3483, 3520, 3522, 3523];
const greenZones = [
  10, 11, 12, 15, 16, 28, 33, 36, 38, 40, 44, 45, 47, 85, 130, 139, 141, 148, 215, 267, 331, 357,
  361, 394, 406, 490, 493, 495, 1519, 1638, 1657, 3430, 3433, 3487, 3518, 3519, 3521, 3524, 3525,
  3537, 3557, 3711, 4197,
];

export const sections = [
  {
    id: 'quality', title: 'Quality', level: 'advanced', settings: [
      choice('Quality', 'Quality', 'How finely the fog is computed. Lower steps cost less and show coarser edges.', 3, [
        [1, 'Low: quarter resolution, 16 steps'],
        [2, 'Medium: half resolution, 24 steps'],
        [3, 'High: half resolution, 32 steps'],
      ]),
      float('Temporal', 'Temporal smoothing', 'Blends the fog over several frames to hide its grain. High values can leave trails when the camera turns fast.', 0.6, 0, 1),
    ],
  },
  {
    id: 'density', title: 'Density', level: 'advanced', settings: [
      float('Density', 'Density', 'Overall thickness of the fog.', 0.5, 0, 4, wide),
      float('FogCeiling', 'Fog ceiling', 'Height above the ground at which the fog has thinned out.', 200, 0, 300, yd(0)),
      float('Haze', 'Haze', 'Thin haze in the air between you and the land.', 1.19, 0, 4, wide),
      float('GroundFog', 'Ground fog', 'Fog that lies low on the ground.', 1, 0, 4, wide),
      float('FarFog', 'Far fog', 'Fog that gathers toward the horizon.', 1.04, 0, 4, wide),
      float('FarFogStretch', 'Far fog stretch', 'How far away the far fog begins.', 1, 0, 4),
      float('AerialPerspective', 'Aerial perspective', 'Distant land takes on the colour of the sky.', 1, 0, 4),
      bool('StockFog', 'Stock fog', "Keeps the game's own distance fog under the renderer's fog.", true),
      bool('DataMode', 'Zone fog data', "Takes fog colours and distances from the game's light tables of each zone.", true),
      float('MaxDistance', 'Maximum fog distance', 'Distance beyond which the fog no longer grows.', 5000, 200, 5000, yd(0)),
    ],
  },
  {
    id: 'light', title: 'Light', level: 'advanced', settings: [
      float('SunScatter', 'Sun scatter', 'Glow of the fog around the sun.', 1.75, 0, 4, wide),
      float('Ambient', 'Ambient light', 'Light that the fog receives from the whole sky.', 1, 0, 4, wide),
      float('Exposure', 'Exposure', "Brightness of the fog's light.", 0.52, 0, 4, wide),
      float('ClassicExposure', 'Classic exposure', "Brightness of the scene under the game's own lighting.", 1, 0, 4, wide),
      bool('ColorSpace', 'Linear colour space', 'Mixes light in linear colour for softer transitions.', true),
      bool('LightShafts', 'Light shafts', 'Beams of sun and moon light through the fog.', true),
      bool('TerrainShadows', 'Terrain shadows', 'Hills and mountains cast shadows into the fog.', true),
      float('SurfaceShadows', 'Surface shadows', "Strength of the shadows that the fog's light leaves on the ground.", 0.8, 0, 1),
      float('LowSunLight', 'Low sun light', 'Warmth of the light when the sun stands low.', 1, 0, 4),
      float('GodRays', 'God rays', 'Strength of the rays seen when looking toward the sun.', 0.5, 0, 4),
      bool('GlowCompensation', 'Glow compensation', "Tones down the game's own glow where the fog already glows.", true),
    ],
  },
  {
    id: 'colour', title: 'Colour', level: 'advanced', settings: [
      float('LightSaturation', 'Light saturation', 'Colour strength of the light in the fog.', 1, 0, 2),
      float('HazeSaturation', 'Haze saturation', 'Colour strength of the haze.', 0.9, 0, 2),
      float('Saturation', 'Saturation', 'Colour strength of the whole picture.', 0.95, 0, 2),
      float('SkySaturation', 'Sky saturation', 'Colour strength of the sky.', 1, 0, 2),
      float('Temperature', 'Temperature', 'Shifts the picture toward warm (positive) or cold (negative) colours.', 0, -1, 1),
      float('Tint', 'Tint', 'Shifts the picture toward magenta (positive) or green (negative).', 0, -1, 1),
      float('SkyTemperature', 'Sky temperature', 'Shifts the sky toward warm or cold colours.', 0, -1, 1),
      float('SkyTint', 'Sky tint', 'Shifts the sky toward magenta or green.', 0, -1, 1),
      float('LightBalance', 'Light balance', 'Balance between sunlight and sky light in the fog.', 0.5, 0, 1),
      float('LandBrightness', 'Land brightness', 'Brightness of the land and everything on it.', 1, 0, 4),
      float('SkyBrightness', 'Sky brightness', 'Brightness of the sky.', 1, 0.25, 8, { scale: 'log' }),
      float('SkyHaze', 'Sky haze', 'Haze over the lower sky.', 0.5, 0, 4),
      float('SkyHazeGlow', 'Sky haze glow', 'Glow of the sky haze around the sun.', 0.3, 0, 4),
      float('SkyHazeZenith', 'Sky haze at the zenith', 'How much haze remains straight overhead.', 1, 0.02, 1, { scale: 'log' }),
      float('SkyHazeGlowGrade', 'Sky haze glow grade', 'How quickly the sky haze glow fades away from the sun.', 1, 0, 4),
      float('HazeFromSky', 'Haze from the sky', 'How much of the haze colour comes from the sky.', 0.5, 0, 1),
      float('HazeSkyLevel', 'Sky level of the haze', 'Height in the sky from which the haze takes its colour.', 0.4, 0, 1),
    ],
  },
  {
    id: 'shafts', title: 'Sun and moon shafts', level: 'advanced', settings: [
      float('Shafts', 'Shafts', 'Strength of the light shafts.', 0.8, 0, 4, shaftsOn),
      float('ShaftFocus', 'Shaft focus', 'How sharply the shafts are outlined.', 0.9, 0, 1, shaftsOn),
      float('LowSunShafts', 'Low sun shafts', 'Extra strength of the shafts when the sun stands low.', 1, 0, 4, shaftsOn),
      float('ShaftGlare', 'Shaft glare', 'Glare of the shafts when looking toward the sun.', 0.03, 0.02, 4, { scale: 'log', ...shaftsOn }),
      float('MoonShafts', 'Moon shafts', 'Strength of the moonlight shafts.', 1.5, 0, 8, shaftsOn),
      float('MoonShaftFocus', 'Moon shaft focus', 'How sharply the moonlight shafts are outlined.', 0.8, 0, 1, shaftsOn),
      float('ShaftHaze', 'Shaft haze', 'Haze lit up inside the shafts.', 1.23, 0, 4, { ...wide, ...shaftsOn }),
      float('ShaftRange', 'Shaft range', 'Distance up to which shafts are drawn.', 235, 30, 600, { ...yd(0), ...shaftsOn }),
      bool('ShaftMemory', 'Shaft memory', 'Reuses the shafts of earlier frames: faster, and steadier while moving.', true, shaftsOn),
      float('ShaftLength', 'Shaft length', 'Length of the shafts when shaft memory is off.', 300, 10, 300, { ...yd(0), ...shaftsWithoutMemory }),
      float('ShaftDepth', 'Shaft depth', 'How deep the shafts reach into the fog when shaft memory is off.', 0.5, 0, 1, shaftsWithoutMemory),
    ],
  },
  {
    id: 'drift', title: 'Drift and mist', level: 'advanced', settings: [
      float('Drift', 'Drift', 'Patches of fog that drift with the wind.', 1, 0, 4),
      float('DriftSize', 'Drift size', 'Size of the drifting patches.', 60, 10, 300, yd(0)),
      float('DriftDetail', 'Drift detail', 'Fine detail inside the drifting patches.', 0.5, 0, 1),
      float('DriftSwirl', 'Drift swirl', 'How much the patches swirl as they drift.', 0.4, 0, 1),
      choice('Banks', 'Fog banks', 'Dense layers of fog near the ground.', 1, [
        [0, 'Off: even layers'],
        [1, 'Everywhere, all day'],
        [2, 'Valleys and water at dawn and dusk'],
      ]),
      float('BankCover', 'Bank cover', 'How much of the land the fog banks cover.', 0.5, 0, 1, banksOn),
      float('BankHeight', 'Bank height', 'Height of the fog banks.', 60, 5, 300, { ...yd(0), ...banksOn }),
      float('BankPool', 'Bank pooling', 'How much the banks gather in low ground.', 0.6, 0, 1, banksOn),
      float('BankShadow', 'Bank shadow', 'Darkening under the fog banks.', 0.4, 0, 1, banksOn),
      float('WindSpeed', 'Wind speed', 'Speed at which the fog drifts in calm weather.', 2, 0, 10, { unit: 'yd/s', decimals: 1 }),
      float('StormWind', 'Storm wind', 'Speed at which the fog drifts in storms.', 7, 0, 20, { unit: 'yd/s', decimals: 1 }),
      float('WindDirection', 'Wind direction', 'Direction the wind blows from.', 60, 0, 360, { unit: '°', decimals: 0 }),
      float('MorningMist', 'Morning mist', 'Mist over the land in the early morning.', 1, 0, 8),
      float('MistHeight', 'Mist height', 'Height of the morning mist.', 12, 2, 60, yd(0)),
      float('EveningHaze', 'Evening haze', 'Haze that rises in the evening.', 0.5, 0, 4),
    ],
  },
  {
    id: 'weather', title: 'Weather', level: 'advanced', settings: [
      float('WeatherFog', 'Weather fog', 'Extra fog in rain, snow and sandstorms.', 1, 0, 4),
      float('WeatherShafts', 'Shafts in bad weather', 'Strength of the light shafts in bad weather.', 0.5, 0, 1),
      float('WeatherTint', 'Weather tint', 'How much the weather colours the fog.', 1, 0, 2),
      float('WeatherSky', 'Weather sky', 'How much the weather darkens the sky.', 1, 0, 2),
      float('RainInFront', 'Rain in front', 'Rain drawn in front of the fog.', 0.6, 0, 1),
    ],
  },
  {
    id: 'openLand', title: 'Open land', level: 'advanced', settings: [
      float('DustHaze', 'Dust haze', 'Dusty haze over dry land.', 0.6, 0, 4),
      float('HumidHaze', 'Humid haze', 'Damp haze over green land.', 0.5, 0, 4),
      float('HorizonFog', 'Horizon fog', 'Fog along the horizon of open land.', 0.8, 0, 4),
      float('CloudShadows', 'Cloud shadows', 'Shadows of passing clouds on the land.', 0.5, 0, 1),
      float('CloudCover', 'Cloud cover', 'How much of the sky the shadow-casting clouds cover.', 0.4, 0, 1),
      float('CloudSize', 'Cloud size', 'Size of the cloud shadows.', 400, 100, 2000, yd(0)),
    ],
  },
  {
    id: 'night', title: 'Dusk and night', level: 'advanced', settings: [
      float('Twilight', 'Twilight', 'Light lingering in the sky after sunset.', 1, 0, 4),
      bool('SkyboxMoons', 'Skybox moons', 'Takes the moons from the sky box instead of drawing its own.', false),
      float('SunAndMoon', 'Sun and moon', 'Brightness of the sun and moon discs.', 1, 0, 4),
      float('LightGlow', 'Light glow', 'Glow around bright lights.', 1, 0, 8),
      float('GlowThreshold', 'Glow threshold', 'How bright a light must be to glow.', 0.7, 0, 1),
      float('LampFog', 'Lamp fog', 'Halos of the lamps in the fog.', 0.6, 0, 4),
      int('LampCount', 'Lamp count', 'Most lamps lit at once.', 32, 0, 128),
      float('LampFlicker', 'Lamp flicker', 'Flicker of flames and torches.', 0.5, 0, 1),
      float('FireStrength', 'Fire strength', 'Brightness of fires and braziers.', 1, 0, 4),
      float('FarLights', 'Far lights', 'Lights seen from far away.', 1, 0, 4),
      float('LampIndoors', 'Lamps indoors', 'Brightness of the lamps inside buildings and caves.', 1, 0, 4),
      float('LampLight', 'Lamp light', 'Light that the lamps cast on the surfaces around them.', 3, 0, 4),
      float('LampDayLight', 'Lamps by day', 'Brightness of the lamps in daylight.', 0.3, 0, 1),
      float('WindowLight', 'Window light', 'Light falling from lit windows.', 2.63, 0, 4),
      float('EffectLight', 'Effect light', 'Light cast by spells and effects.', 0.5, 0, 4),
      bool('ObjectLamps', 'Object lamps', 'Lamps on objects such as lanterns, candles and braziers give light.', true),
      float('CorpseLight', 'Corpse light', 'Faint light around spirits and corpses.', 0.5, 0, 4),
      float('LampShadows', 'Lamp shadows', 'Strength of the shadows cast by lamp light.', 0.96, 0, 1),
      float('CarriedShadows', 'Carried light shadows', 'Shadows cast by lights that characters carry.', 0.5, 0, 1),
      float('NightDarkness', 'Night darkness', 'How dark the night gets.', 0.8, 0, 0.9),
    ],
  },
  {
    id: 'lantern', title: 'Belt lantern', level: 'advanced', settings: [
      choice('Lantern', 'Belt lantern', "A lantern on your character's belt lights up the way.", 0, [
        [0, 'Off'],
        [1, 'In the dark'],
        [2, 'Always'],
      ]),
      float('LanternLight', 'Lantern light', 'Brightness of the lantern.', 1, 0, 4),
      float('LanternHalo', 'Lantern halo', 'Halo of the lantern in the fog.', 0.5, 0, 4),
      float('LanternSwing', 'Lantern swing', 'How much the lantern swings as you move.', 0.5, 0, 1),
    ],
  },
  {
    id: 'relief', title: 'Ground relief', level: 'advanced', settings: [
      bool('Relief', 'Relief', 'Gives flat surfaces visible depth: stones, bricks and bark stand out.', false),
      bool('ReliefModels', 'Relief on models', 'Relief on buildings, trees and creatures too, not only the ground.', false),
      float('ReliefDepth', 'Relief depth', 'Depth of the relief.', 0.138, 0, 0.75, yd(3)),
      float('ReliefLight', 'Relief light', 'How strongly light brings out the relief.', 1, 0, 4),
      float('ReliefShadows', 'Relief shadows', 'Small shadows inside the relief.', 0.7, 0, 1),
      float('ReliefDistance', 'Relief distance', 'Distance up to which relief is drawn.', 161, 5, 1500, { ...yd(0), scale: 'log' }),
      reliefPart('ReliefRoads', 'Roads', 'Relief of roads and paving.', 'Ground'),
      reliefPart('ReliefRock', 'Rock', 'Relief of rock and cliffs.', 'Ground'),
      reliefPart('ReliefDirt', 'Dirt', 'Relief of dirt and mud.', 'Ground'),
      reliefPart('ReliefSand', 'Sand', 'Relief of sand.', 'Ground'),
      reliefPart('ReliefSnow', 'Snow', 'Relief of snow and ice.', 'Ground'),
      reliefPart('ReliefGrass', 'Grass', 'Relief of grassy ground.', 'Ground'),
      reliefPart('ReliefWalls', 'Walls', 'Relief of walls and masonry.', 'Buildings'),
      reliefPart('ReliefRoofs', 'Roofs', 'Relief of roofs.', 'Buildings'),
      reliefPart('ReliefWood', 'Wood', 'Relief of planks and beams.', 'Buildings'),
      reliefPart('ReliefMetal', 'Metal', 'Relief of metal.', 'Buildings'),
      reliefPart('ReliefBark', 'Bark', 'Relief of tree bark.', 'Nature'),
      reliefPart('ReliefLeaves', 'Leaves', 'Relief of leaves and plants.', 'Nature'),
      reliefPart('ReliefCreatures', 'Creatures', 'Relief of creatures.', 'Creatures and characters'),
      reliefPart('ReliefCharacters', 'Characters', 'Relief of characters.', 'Creatures and characters'),
      reliefPart('ReliefArmour', 'Armour', 'Relief of armour and weapons.', 'Creatures and characters'),
      reliefPart('ReliefProps', 'Props', 'Relief of crates, barrels and other props.', 'Other'),
    ],
  },
  {
    id: 'water', title: 'Water', level: 'advanced', settings: [
      float('WaterReflect', 'Water reflections', 'Reflections of the land and sky on water.', 0.7, 0, 2),
      float('WaterGlitter', 'Water glitter', 'Sparkle of the sun on the waves.', 1, 0, 4),
      float('WaterClarity', 'Water clarity', 'How far you see into the water.', 0.5, 0, 1),
      float('WaterSmooth', 'Water smoothness', 'Smooths the edges of the water surface.', 0.5, 0, 1),
      float('WaterBump', 'Water ripples', 'Strength of the small ripples.', 1, 0, 4),
      float('WaterFoam', 'Water foam', 'Foam along shores and around rocks.', 0.5, 0, 4),
      float('WaterWaves', 'Water waves', 'Height of the waves.', 1, 0, 4),
      float('WaterRain', 'Rain on water', 'Rings of raindrops on water.', 1, 0, 4),
      bool('WaterMemory', 'Water memory', 'Reuses reflections of earlier frames: faster, slightly less exact.', true),
    ],
  },
  {
    id: 'wet', title: 'Wet and shiny surfaces', level: 'advanced', settings: [
      float('SurfaceSheen', 'Surface sheen', 'Shine of smooth surfaces such as stone floors and metal.', 0.5, 0, 2),
      float('WetSurfaces', 'Wet surfaces', 'Surfaces glisten in rain.', 1, 0, 2),
      float('Puddles', 'Puddles', 'Puddles that form in rain.', 1, 0, 2),
      bool('TerrainMaterials', 'Terrain materials', 'Tells stone, sand, grass and mud apart so each shines in its own way.', true),
    ],
  },
  {
    id: 'world', title: 'World', level: 'advanced', settings: [
      bool('Underwater', 'Underwater', 'Fog and light under water.', true),
      bool('LiquidDepth', 'Liquid depth', 'Uses the depth of water and lava for their colour.', true),
      {
        key: 'FarClipMax', type: 'viewDistance', label: 'View distance',
        help: "How far the land is drawn on the continents. Off: the game's own limit.",
        default: 1583, min: 184, max: 1583.33, decimals: 0, unit: 'yd', off: 0,
      },
    ],
  },
  {
    id: 'debug', title: 'Debug', level: 'expert', settings: [
      choice('DebugView', 'Debug view', "Shows one of the renderer's inner pictures instead of the game.", 0, [
        [0, 'Off'],
        [1, 'Fog radiance'],
        [2, 'Transmittance'],
        [3, 'Linear depth'],
        [4, 'Surface shadows'],
        [5, 'Lamp halos'],
        [6, 'Lamp light on surfaces'],
        [7, 'Client shadow maps (receiver matrices)'],
        [8, 'Client shadow maps (caster matrices)'],
      ]),
      bool('SunMarker', 'Sun marker', "Marks the sun's position on screen.", false),
      bool('ClientShadowMaps', 'Client shadow maps', "Uses the game's own shadow maps.", false),
      choice('LogLevel', 'Log level', 'How much the renderer writes into its log.', 1, [
        [0, 'Errors'],
        [1, 'Info'],
        [2, 'Debug'],
      ]),
      int('DrawLog', 'Draw log', '0 off; 1 the draw-log key captures the next frame that draws the world to Quennmist-draws.csv next to the log; 2 the same once each time the file is read.', 0, 0, 2),
      bool('PerfLog', 'Performance log', 'Writes the time each frame takes into the log.', false),
      text('DrawLogVertexConstants', 'Draw log vertex constants', 'Vertex shader registers the draw log records, such as c2-5,c37-48.', ''),
      text('DrawLogPixelConstants', 'Draw log pixel constants', 'Pixel shader registers the draw log records, such as c0-3.', ''),
    ],
  },
  {
    id: 'engine', title: 'Engine', level: 'expert', settings: [
      bool('Enable', 'Emberlith', 'Emberlith draws at all. Takes effect at the next start of the game.', true),
      bool('PlainGame', 'Plain game', 'Shows the plain game at once and at every start while Emberlith stays loaded.', false),
      bool('EngineHooks', 'Engine hooks', 'The hooks that give lamps, water, relief, shadows and the lifted view distance. Takes effect at the next start of the game.', true),
      bool('Overlay', 'Settings window', 'The in-game settings window and its keys. Turning it on again takes effect at the next start of the game.', true),
    ],
  },
  {
    id: 'hotkeys', title: 'Keys', level: 'expert', settings: [
      hotkey('OverlayKey', 'Settings window key', 'Opens and closes the in-game settings window.', 'Ctrl+F7'),
      hotkey('ToggleKey', 'Compare key', 'Switches between the game with and without Emberlith.', 'Ctrl+F12'),
      hotkey('LanternKey', 'Lantern key', 'Switches the belt lantern on and off.', 'Ctrl+F6'),
      hotkey('ReliefKey', 'Relief key', 'Switches the relief on and off.', 'Ctrl+F4'),
      hotkey('SpotKey', 'Spot key', 'Notes the place where you stand, for a report.', 'Ctrl+F5'),
      hotkey('RegionKey', 'Region key', 'Shows the id of the zone you are in.', 'Ctrl+F3'),
      hotkey('DrawLogKey', 'Draw log key', 'Captures a frame into the draw log.', 'Ctrl+Shift+F10'),
    ],
  },
  {
    id: 'zones', title: 'Zones', level: 'expert', settings: [
      zoneFactors('ZoneDensity', 'Zone density', 'Multiplier of the density for each zone, as zone:factor pairs.', zoneDensityPairs),
      zoneList('DryZones', 'Dry zones', 'Zones with dry, dusty air.', dryZones),
      zoneList('GreenZones', 'Green zones', 'Zones with damp, green land.', greenZones),
    ],
  },
];

export const presets = {
  comment: 'Each preset lists only the settings it changes from the shipped Quennmist.ini; ultra is the shipped file itself.',
  default: 'ultra',
  presets: [
    {
      id: 'performance', label: 'Performance',
      help: "Fewer lamps, shorter shafts, the game's own view distance and no relief: for older PCs.",
      values: {
        Quality: 1, ShaftRange: 120, LampCount: 12, LampShadows: 0, WindowLight: 1.5, EffectLight: 0,
        WaterMemory: false, Puddles: 0, FarClipMax: 0, Relief: false, ReliefModels: false,
      },
    },
    {
      id: 'balanced', label: 'Balanced',
      help: 'Most of the look at a lower cost: medium fog quality, fewer lamps and a longer view.',
      values: {
        Quality: 2, ShaftRange: 170, LampCount: 24, LampShadows: 0.6, FarClipMax: 1100, Relief: false,
        ReliefModels: false,
      },
    },
    { id: 'ultra', label: 'Ultra', help: 'Everything as Emberlith ships it.', values: {} },
  ],
};
