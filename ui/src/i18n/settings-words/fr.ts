import type { SettingWords } from '../load';

// French words for every setting of the built-in schema.
const words: SettingWords = {
  sections: {
    quality: 'Qualité',
    density: 'Brouillard',
    light: 'Lumière',
    colour: 'Couleurs',
    shafts: 'Rayons de lumière',
    drift: 'Nappes et brumes',
    weather: 'Météo',
    openLand: 'Grands espaces',
    night: 'Crépuscule et nuit',
    lantern: 'Lanterne de ceinture',
    relief: 'Relief',
    water: 'Eau',
    wet: 'Surfaces mouillées et brillantes',
    world: 'Monde',
    debug: 'Diagnostic',
    engine: 'Moteur',
    hotkeys: 'Touches',
    zones: 'Zones',
  },
  groups: {
    Ground: 'Sol',
    Buildings: 'Bâtiments',
    Nature: 'Nature',
    'Creatures and characters': 'Créatures et personnages',
    Other: 'Autres',
  },
  settings: {
    // Quality
    Quality: {
      label: 'Qualité du brouillard',
      help: 'La finesse du calcul du brouillard. Plus bas coûte moins et donne des contours plus grossiers.',
      options: {
        '1': 'Basse : quart de résolution, 16 pas',
        '2': 'Moyenne : demi-résolution, 24 pas',
        '3': 'Haute : demi-résolution, 32 pas',
      },
    },
    Temporal: {
      label: 'Lissage sur plusieurs images',
      help: 'Mélange le brouillard sur plusieurs images pour en cacher le grain. Des valeurs hautes peuvent laisser des traînées quand vous tournez vite.',
    },

    // Fog
    Density: { label: 'Épaisseur du brouillard', help: "L'épaisseur générale du brouillard." },
    FogCeiling: { label: 'Plafond du brouillard', help: "La hauteur au-dessus du sol où le brouillard s'est dissipé." },
    Haze: { label: "Voile dans l'air", help: "Le léger voile d'air entre vous et les terres lointaines." },
    GroundFog: { label: 'Brouillard au sol', help: 'Le brouillard qui reste bas, dans les creux et le long des rivières.' },
    FarFog: { label: 'Brouillard lointain', help: "Le brouillard qui s'amasse vers l'horizon." },
    FarFogStretch: {
      label: 'Début du brouillard lointain',
      help: 'Des valeurs plus hautes repoussent le brouillard lointain plus loin.',
    },
    AerialPerspective: {
      label: 'Perspective atmosphérique',
      help: 'Les terres lointaines prennent la couleur du ciel.',
    },
    StockFog: {
      label: 'Brouillard du jeu',
      help: "Garde le brouillard de distance du jeu sous celui d'Emberlith.",
    },
    DataMode: {
      label: 'Brouillard de la zone',
      help: 'Prend les couleurs et les distances du brouillard dans la lumière propre à chaque zone, telle que le jeu la définit.',
    },
    MaxDistance: { label: 'Portée du brouillard', help: "Au-delà de cette distance, le brouillard ne s'épaissit plus." },

    // Light
    SunScatter: { label: 'Halo du soleil', help: 'La lueur du brouillard autour du soleil.' },
    Ambient: { label: 'Lumière du ciel dans le brouillard', help: 'La lumière que le brouillard reçoit de tout le ciel.' },
    Exposure: { label: 'Luminosité du brouillard', help: "L'intensité de la lumière dans le brouillard." },
    ClassicExposure: {
      label: 'Exposition classique',
      help: "La luminosité de la scène sous l'éclairage d'origine du jeu.",
    },
    ColorSpace: {
      label: 'Mélange naturel de la lumière',
      help: 'Mélange la lumière comme dans la nature, pour des passages plus doux entre lumière et ombre.',
    },
    LightShafts: {
      label: 'Rayons de lumière',
      help: 'Les rayons du soleil et de la lune à travers le brouillard.',
    },
    TerrainShadows: {
      label: 'Ombres du relief',
      help: 'Les collines et les montagnes projettent leur ombre dans le brouillard.',
    },
    SurfaceShadows: {
      label: 'Ombres au sol',
      help: 'La force des ombres que la lumière du brouillard laisse au sol.',
    },
    LowSunLight: { label: 'Lumière du soleil bas', help: 'La chaleur de la lumière quand le soleil est bas.' },
    GodRays: { label: 'Rayons divins', help: 'La force des rayons visibles quand vous regardez vers le soleil.' },
    GlowCompensation: {
      label: 'Compensation de la lueur',
      help: 'Atténue la lueur propre du jeu là où le brouillard brille déjà.',
    },

    // Colours
    LightSaturation: { label: 'Couleur de la lumière', help: "L'intensité des couleurs de la lumière dans le brouillard." },
    HazeSaturation: { label: 'Couleur du voile', help: "L'intensité des couleurs du voile." },
    Saturation: { label: 'Saturation', help: "L'intensité des couleurs de toute l'image." },
    SkySaturation: { label: 'Saturation du ciel', help: "L'intensité des couleurs du ciel." },
    Temperature: {
      label: 'Chaud ou froid',
      help: "Décale toute l'image vers des couleurs chaudes (à droite) ou froides (à gauche).",
    },
    Tint: { label: 'Teinte', help: "Décale l'image vers le magenta (à droite) ou le vert (à gauche)." },
    SkyTemperature: { label: 'Température du ciel', help: 'Décale le ciel vers des couleurs chaudes ou froides.' },
    SkyTint: { label: 'Teinte du ciel', help: 'Décale le ciel vers le magenta ou le vert.' },
    LightBalance: {
      label: 'Soleil ou ciel',
      help: 'Si le brouillard prend sa lumière plutôt du soleil ou plutôt du ciel.',
    },
    LandBrightness: { label: 'Luminosité des terres', help: "La luminosité du sol et de tout ce qui s'y trouve." },
    SkyBrightness: { label: 'Luminosité du ciel', help: 'La luminosité du ciel.' },
    SkyHaze: { label: 'Voile du ciel', help: 'Le voile sur le bas du ciel.' },
    SkyHazeGlow: { label: 'Lueur du voile du ciel', help: 'La lueur du voile du ciel autour du soleil.' },
    SkyHazeZenith: { label: 'Voile au zénith', help: 'La part du voile qui reste juste au-dessus de vous.' },
    SkyHazeGlowGrade: {
      label: 'Dégradé de la lueur du ciel',
      help: "La vitesse à laquelle la lueur du voile du ciel s'estompe loin du soleil.",
    },
    HazeFromSky: { label: 'Voile pris au ciel', help: 'La part de la couleur du voile qui vient du ciel.' },
    HazeSkyLevel: {
      label: 'Hauteur de couleur du voile',
      help: 'La hauteur dans le ciel à laquelle le voile prend sa couleur.',
    },

    // Light shafts
    Shafts: {
      label: 'Rayons de lumière',
      help: 'La force des rayons du soleil et de la lune à travers le brouillard.',
    },
    ShaftFocus: { label: 'Rayons nets', help: 'La netteté des contours des rayons de lumière.' },
    LowSunShafts: {
      label: 'Rayons au lever et au coucher',
      help: 'La force en plus des rayons quand le soleil est bas.',
    },
    ShaftGlare: { label: 'Éblouissement des rayons', help: "L'éblouissement des rayons quand vous regardez vers le soleil." },
    MoonShafts: { label: 'Rayons de lune', help: 'La force des rayons du clair de lune.' },
    MoonShaftFocus: { label: 'Rayons de lune nets', help: 'La netteté des contours des rayons de lune.' },
    ShaftHaze: { label: 'Lueur dans les rayons', help: "À quel point le voile s'illumine dans les rayons." },
    ShaftRange: {
      label: 'Distance des rayons',
      help: "La distance jusqu'à laquelle les rayons sont dessinés. Plus court est plus rapide.",
    },
    ShaftMemory: {
      label: 'Réutiliser les rayons',
      help: 'Construit les rayons sur plusieurs images : plus rapide, et plus stable quand vous bougez.',
    },
    ShaftLength: {
      label: 'Longueur des rayons',
      help: 'La longueur des rayons quand ils ne sont pas réutilisés.',
    },
    ShaftDepth: {
      label: 'Profondeur des rayons',
      help: "Jusqu'où les rayons pénètrent dans le brouillard quand ils ne sont pas réutilisés.",
    },

    // Fog patches and mist
    Drift: { label: 'Brouillard mouvant', help: 'Des nappes de brouillard qui dérivent avec le vent.' },
    DriftSize: { label: 'Taille des nappes', help: 'La taille des nappes qui dérivent.' },
    DriftDetail: { label: 'Détail des nappes', help: "Les détails fins à l'intérieur des nappes." },
    DriftSwirl: { label: 'Tourbillons des nappes', help: 'À quel point les nappes tourbillonnent en dérivant.' },
    Banks: {
      label: 'Bancs de brouillard',
      help: 'Des couches de brouillard épais près du sol.',
      options: {
        '0': 'Désactivés : couches régulières',
        '1': 'Partout, toute la journée',
        '2': "Vallées et eaux à l'aube et au crépuscule",
      },
    },
    BankCover: { label: 'Étendue des bancs', help: 'La part des terres que couvrent les bancs de brouillard.' },
    BankHeight: { label: 'Hauteur des bancs', help: 'La hauteur des bancs de brouillard.' },
    BankPool: {
      label: 'Brouillard dans les creux',
      help: "À quel point les bancs s'amassent dans les vallées et les creux.",
    },
    BankShadow: { label: 'Ombre des bancs', help: "L'assombrissement sous les bancs de brouillard." },
    WindSpeed: { label: 'Vent', help: 'La vitesse à laquelle le brouillard dérive par temps calme.' },
    StormWind: { label: 'Vent de tempête', help: 'La vitesse à laquelle le brouillard dérive dans les tempêtes.' },
    WindDirection: { label: 'Direction du vent', help: "La direction d'où souffle le vent." },
    MorningMist: { label: 'Brume matinale', help: 'La brume sur les terres au petit matin.' },
    MistHeight: { label: 'Hauteur de la brume', help: 'La hauteur de la brume matinale.' },
    EveningHaze: { label: 'Voile du soir', help: 'Le voile qui se lève le soir.' },

    // Weather
    WeatherFog: {
      label: 'Brouillard par mauvais temps',
      help: 'Du brouillard en plus sous la pluie, la neige et les tempêtes de sable.',
    },
    WeatherShafts: {
      label: 'Rayons par mauvais temps',
      help: 'La quantité de lumière qui perce encore par mauvais temps.',
    },
    WeatherTint: {
      label: 'Couleur du temps',
      help: 'À quel point la pluie, la neige et le sable colorent le brouillard.',
    },
    WeatherSky: { label: 'Ciel par mauvais temps', help: 'À quel point le mauvais temps assombrit le ciel.' },
    RainInFront: { label: 'Pluie au premier plan', help: 'La pluie dessinée devant le brouillard.' },

    // Open land
    DustHaze: { label: 'Voile de poussière', help: 'Un voile poussiéreux sur les terres sèches.' },
    HumidHaze: { label: 'Voile humide', help: 'Un voile humide sur les terres verdoyantes.' },
    HorizonFog: { label: "Brouillard d'horizon", help: "Le brouillard le long de l'horizon des grands espaces." },
    CloudShadows: { label: 'Ombres des nuages', help: 'Les ombres des nuages qui passent sur les terres.' },
    CloudCover: { label: 'Couverture nuageuse', help: "La part du ciel couverte par les nuages qui font de l'ombre." },
    CloudSize: { label: 'Taille des nuages', help: 'La taille des ombres des nuages.' },

    // Dusk and night
    Twilight: { label: 'Crépuscule', help: 'La lumière qui reste dans le ciel après le coucher du soleil.' },
    SkyboxMoons: {
      label: 'Lunes du ciel du jeu',
      help: "Affiche les lunes du ciel du jeu au lieu de celles d'Emberlith.",
    },
    SunAndMoon: { label: 'Soleil et lune', help: 'La luminosité des disques du soleil et de la lune.' },
    LightGlow: { label: 'Lueur des lumières', help: 'La lueur autour des lumières vives.' },
    GlowThreshold: { label: 'Seuil de lueur', help: "La luminosité qu'une lumière doit atteindre pour briller." },
    LampFog: { label: 'Halos des lampes', help: 'Les halos des lampes et des torches dans le brouillard.' },
    LampCount: {
      label: 'Lampes à la fois',
      help: 'Le nombre maximal de lampes allumées en même temps. Moins est plus rapide.',
    },
    LampFlicker: { label: 'Flammes vacillantes', help: 'À quel point les flammes et les torches vacillent.' },
    FireStrength: { label: 'Force des feux', help: 'La luminosité des feux et des braseros.' },
    FarLights: { label: 'Lumières lointaines', help: 'Les lumières vues de loin.' },
    LampIndoors: { label: "Lampes à l'intérieur", help: 'La luminosité des lampes dans les bâtiments et les grottes.' },
    LampLight: {
      label: 'Lumière des lampes',
      help: "La lumière que les lampes projettent sur les surfaces autour d'elles.",
    },
    LampDayLight: { label: 'Lampes de jour', help: 'La luminosité des lampes en plein jour.' },
    WindowLight: { label: 'Lumière des fenêtres', help: 'La lumière qui tombe des fenêtres éclairées.' },
    EffectLight: { label: 'Lumière des sorts', help: 'La lumière projetée par les sorts et les effets.' },
    ObjectLamps: {
      label: 'Lampes des objets',
      help: 'Les lanternes, bougies et braseros éclairent ce qui les entoure.',
    },
    CorpseLight: { label: 'Lumière des esprits', help: 'Une faible lumière autour des esprits et des cadavres.' },
    LampShadows: { label: 'Ombres des lampes', help: 'La force des ombres projetées par la lumière des lampes.' },
    CarriedShadows: {
      label: 'Ombres des lumières portées',
      help: 'Les ombres projetées par les lumières que portent les personnages.',
    },
    NightDarkness: { label: 'Obscurité de la nuit', help: 'À quel point la nuit devient sombre.' },

    // Belt lantern
    Lantern: {
      label: 'Lanterne de ceinture',
      help: 'Une lanterne à la ceinture de votre personnage éclaire le chemin.',
      options: { '0': 'Désactivée', '1': 'Seulement dans le noir', '2': 'Toujours' },
    },
    LanternLight: { label: 'Lumière de la lanterne', help: 'La luminosité de la lanterne.' },
    LanternHalo: { label: 'Halo de la lanterne', help: 'Le halo de la lanterne dans le brouillard.' },
    LanternSwing: { label: 'Balancement de la lanterne', help: 'À quel point la lanterne se balance quand vous bougez.' },

    // Relief
    Relief: {
      label: 'Relief',
      help: 'Donne de la profondeur au sol : les pierres, les briques et les racines ressortent.',
    },
    ReliefModels: {
      label: 'Relief des bâtiments et créatures',
      help: 'Du relief aussi sur les bâtiments, les arbres et les créatures, pas seulement au sol.',
    },
    ReliefDepth: { label: 'Profondeur du relief', help: 'La profondeur apparente du relief.' },
    ReliefLight: { label: 'Lumière sur le relief', help: 'À quel point la lumière fait ressortir le relief.' },
    ReliefShadows: { label: 'Ombres du relief', help: "Les petites ombres à l'intérieur du relief." },
    ReliefDistance: {
      label: 'Distance du relief',
      help: "La distance jusqu'à laquelle le relief est dessiné. Plus court est plus rapide.",
    },
    ReliefRoads: { label: 'Routes', help: 'Le relief des routes et des pavés.' },
    ReliefRock: { label: 'Roche', help: 'Le relief de la roche et des falaises.' },
    ReliefDirt: { label: 'Terre', help: 'Le relief de la terre et de la boue.' },
    ReliefSand: { label: 'Sable', help: 'Le relief du sable.' },
    ReliefSnow: { label: 'Neige', help: 'Le relief de la neige et de la glace.' },
    ReliefGrass: { label: 'Herbe', help: 'Le relief des sols herbeux.' },
    ReliefWalls: { label: 'Murs', help: 'Le relief des murs et de la maçonnerie.' },
    ReliefRoofs: { label: 'Toits', help: 'Le relief des toits.' },
    ReliefWood: { label: 'Bois', help: 'Le relief des planches et des poutres.' },
    ReliefMetal: { label: 'Métal', help: 'Le relief du métal.' },
    ReliefBark: { label: 'Écorce', help: "Le relief de l'écorce des arbres." },
    ReliefLeaves: { label: 'Feuillage', help: 'Le relief des feuilles et des plantes.' },
    ReliefCreatures: { label: 'Créatures', help: 'Le relief des créatures.' },
    ReliefCharacters: { label: 'Personnages', help: 'Le relief des personnages.' },
    ReliefArmour: { label: 'Armures', help: 'Le relief des armures et des armes.' },
    ReliefProps: { label: 'Décor', help: 'Le relief des caisses, des tonneaux et des autres éléments du décor.' },

    // Water
    WaterReflect: { label: "Reflets sur l'eau", help: "Les terres et le ciel reflétés sur l'eau." },
    WaterGlitter: { label: "Scintillement de l'eau", help: "L'éclat du soleil sur les vagues." },
    WaterClarity: { label: 'Eau claire', help: "Jusqu'où vous voyez dans l'eau." },
    WaterSmooth: { label: 'Rives douces', help: "Adoucit les bords là où l'eau rencontre la terre." },
    WaterBump: { label: 'Ondulations', help: 'La force des petites ondulations.' },
    WaterFoam: { label: 'Écume', help: "L'écume le long des rives et autour des rochers." },
    WaterWaves: { label: 'Vagues', help: 'La hauteur des vagues.' },
    WaterRain: { label: "Pluie sur l'eau", help: "Les ronds des gouttes de pluie sur l'eau." },
    WaterMemory: {
      label: 'Réutiliser les reflets',
      help: 'Construit les reflets sur plusieurs images : plus rapide, un peu moins exact.',
    },

    // Wet and shiny surfaces
    SurfaceSheen: { label: 'Brillance', help: 'La brillance des surfaces lisses comme les dallages et le métal.' },
    WetSurfaces: { label: 'Surfaces mouillées', help: 'Les surfaces luisent sous la pluie.' },
    Puddles: { label: 'Flaques', help: 'Les flaques qui se forment sous la pluie.' },
    TerrainMaterials: {
      label: 'Matières du sol',
      help: "Distingue la pierre, le sable, l'herbe et la boue, pour que chacun brille à sa façon.",
    },

    // World
    Underwater: { label: "Sous l'eau", help: "Le brouillard et la lumière sous l'eau." },
    LiquidDepth: {
      label: "Profondeur de l'eau",
      help: "L'eau et la lave profondes paraissent plus sombres que les eaux peu profondes.",
    },
    FarClipMax: {
      label: 'Distance de vue',
      help: "Le jeu limite la vue sur les continents à 791 m ; Emberlith permet jusqu'à 1583 m. Plus loin est plus beau et demande beaucoup plus au PC. L'activer alors qu'elle était désactivée au lancement du jeu demande de relancer le jeu.",
    },

    // Diagnostics
    DebugView: {
      label: 'Vue de diagnostic',
      help: "Affiche une des images internes d'Emberlith à la place du jeu, pour trouver un défaut.",
      options: {
        '0': 'Désactivée',
        '1': 'Luminance du brouillard',
        '2': 'Transmittance',
        '3': 'Profondeur linéaire',
        '4': 'Ombres des surfaces',
        '5': 'Halos des lampes',
        '6': 'Lumière des lampes sur les surfaces',
        '7': "Cartes d'ombres du client (matrices des récepteurs)",
        '8': "Cartes d'ombres du client (matrices des projecteurs)",
      },
    },
    SunMarker: { label: 'Repère du soleil', help: "Marque la position du soleil à l'écran." },
    ClientShadowMaps: { label: "Cartes d'ombres du client", help: "Utilise les cartes d'ombres du jeu lui-même." },
    LogLevel: {
      label: 'Niveau du journal',
      help: "La quantité d'informations qu'Emberlith écrit dans son journal.",
      options: { '0': 'Erreurs', '1': 'Informations', '2': 'Débogage' },
    },
    DrawLog: {
      label: 'Journal des rendus',
      help: '0 désactivé ; 1 la touche du journal des rendus enregistre la prochaine image qui dessine le monde dans Quennmist-draws.csv, à côté du journal ; 2 la même chose, une fois à chaque lecture du fichier.',
    },
    PerfLog: { label: 'Temps des images dans le journal', help: "Écrit dans le journal d'Emberlith le temps de chaque image." },
    DrawLogVertexConstants: {
      label: 'Constantes de sommets du journal',
      help: 'Les registres du vertex shader que le journal des rendus enregistre, par exemple c2-5,c37-48.',
    },
    DrawLogPixelConstants: {
      label: 'Constantes de pixels du journal',
      help: 'Les registres du pixel shader que le journal des rendus enregistre, par exemple c0-3.',
    },

    // Engine
    Enable: {
      label: 'Emberlith',
      help: 'Désactivé : le jeu a son aspect sans Emberlith, qui reste installé. Prend effet au prochain lancement du jeu.',
    },
    PlainGame: {
      label: "Jeu d'origine",
      help: "Activé : le jeu s'affiche sans Emberlith, comme avec la touche de comparaison, aussitôt et à chaque lancement. Désactivé : Emberlith s'affiche.",
    },
    EngineHooks: {
      label: 'Accès au moteur du jeu',
      help: "Ce qui donne les lampes, l'eau, le relief, les ombres et la vue plus lointaine. Désactivé : le brouillard seul. Prend effet au prochain lancement du jeu.",
    },
    Overlay: {
      label: 'Fenêtre des réglages en jeu',
      help: "La fenêtre des réglages d'Emberlith dans le jeu, et ses touches. La réactiver prend effet au prochain lancement du jeu.",
    },

    // Keys
    OverlayKey: { label: 'Fenêtre des réglages', help: 'Ouvre et ferme la fenêtre des réglages dans le jeu.' },
    ToggleKey: { label: 'Comparer', help: 'Bascule entre le jeu avec et sans Emberlith.' },
    LanternKey: { label: 'Lanterne', help: 'Allume ou éteint la lanterne de ceinture.' },
    ReliefKey: { label: 'Relief', help: 'Active ou désactive le relief.' },
    SpotKey: {
      label: 'Marquer un endroit',
      help: "Note l'endroit où vous êtes, pour le signaler depuis l'écran Graphismes.",
    },
    RegionKey: { label: "Afficher l'identifiant de zone", help: "Affiche l'identifiant de la zone où vous êtes." },
    DrawLogKey: { label: 'Journal des rendus', help: 'Enregistre une image dans le journal des rendus.' },

    // Zones
    ZoneDensity: {
      label: 'Brouillard par zone',
      help: "Multiplie l'épaisseur du brouillard dans les zones listées, sous la forme zone:facteur.",
    },
    DryZones: { label: 'Zones sèches', help: "Les zones à l'air sec et poussiéreux : leur voile prend une teinte de poussière." },
    GreenZones: { label: 'Zones vertes', help: 'Les zones aux terres humides et vertes : leur voile prend une teinte humide.' },
  },
};

export default words;
