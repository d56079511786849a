/* The stock faceplate themes every page offers after its own house theme, and the token set a
   theme fills from its palette. */

/** A theme from its palette: every token a faceplate reads. The display inks follow the panel's
    unless the palette names its own (a light panel around a dark display). */
function jxStockTheme(name, t) {
  return {
    name,
    swatch: { panel: t.panel, accent: t.accent },
    tokens: {
      "--panel": t.panel, "--panel-hi": t.panelHi, "--chassis": t.chassis, "--well": t.well,
      "--ink": t.ink, "--ink-dim": t.inkDim, "--ink-faint": t.inkFaint, "--line": t.line,
      "--line-soft": t.lineSoft, "--accent": t.accent, "--accent-hi": t.accentHi, "--on-accent": t.onAccent,
      "--knob-track": t.line, "--cap-a": t.capA, "--cap-b": t.capB, "--pointer": t.ink,
      "--display-line": t.displayLine, "--display-ink-dim": t.displayDim || t.inkDim,
      "--display-ink-faint": t.displayFaint || t.inkFaint,
    },
  };
}

const JX_STOCK_PALETTES = {
  graphite: { name: "JX Graphite",
    panel: "#17181B", panelHi: "#1F2024", chassis: "#111214", well: "#0E0F11", ink: "#ECE9E2",
    inkDim: "#8E8F94", inkFaint: "#56585D", line: "#2B2C30", lineSoft: "#222326", accent: "#F2A93C",
    accentHi: "#FFC266", onAccent: "#1A1408", capA: "#303136", capB: "#1A1B1E", displayLine: "#1C1D20",
  },
  soldark: { name: "Solarized Dark",
    panel: "#073642", panelHi: "#0B4150", chassis: "#002B36", well: "#00252F", ink: "#EEE8D5",
    inkDim: "#93A1A1", inkFaint: "#586E75", line: "#1B4B57", lineSoft: "#114250", accent: "#268bd2",
    accentHi: "#4AA3E0", onAccent: "#FDF6E3", capA: "#134B58", capB: "#04303B", displayLine: "#0A3D49",
  },
  mocha: { name: "Catppuccin Mocha",
    panel: "#1e1e2e", panelHi: "#262637", chassis: "#181825", well: "#11111b", ink: "#cdd6f4",
    inkDim: "#a6adc8", inkFaint: "#6c7086", line: "#313244", lineSoft: "#28283a", accent: "#89b4fa",
    accentHi: "#a6c8ff", onAccent: "#11111b", capA: "#3a3b50", capB: "#1b1b2a", displayLine: "#24253a",
  },
  nord: { name: "Nord",
    panel: "#2e3440", panelHi: "#353c4a", chassis: "#272c36", well: "#242933", ink: "#eceff4",
    inkDim: "#a3abb9", inkFaint: "#69728a", line: "#3b4252", lineSoft: "#343a48", accent: "#5e81ac",
    accentHi: "#88c0d0", onAccent: "#eceff4", capA: "#434c5e", capB: "#2b303b", displayLine: "#323846",
  },
  gruvbox: { name: "Gruvbox Dark",
    panel: "#282828", panelHi: "#32302f", chassis: "#1d2021", well: "#1a1a1a", ink: "#ebdbb2",
    inkDim: "#a89984", inkFaint: "#665c54", line: "#3c3836", lineSoft: "#32302f", accent: "#458588",
    accentHi: "#83a598", onAccent: "#fbf1c7", capA: "#45403d", capB: "#242424", displayLine: "#2e2c2b",
  },
  dracula: { name: "Dracula",
    panel: "#282a36", panelHi: "#30323f", chassis: "#21222c", well: "#1d1e27", ink: "#f8f8f2",
    inkDim: "#b0b3c6", inkFaint: "#6272a4", line: "#363949", lineSoft: "#2e303e", accent: "#6272a4",
    accentHi: "#bd93f9", onAccent: "#f8f8f2", capA: "#41445a", capB: "#22232e", displayLine: "#2c2e3b",
  },
};

const JX_STOCK_THEMES = Object.fromEntries(
  Object.entries(JX_STOCK_PALETTES).map(([id, palette]) => [id, jxStockTheme(palette.name, palette)]));

/** A stock theme in a page's own accent colours ({ accent, accentHi, onAccent? }). */
function jxAccentedStockTheme(id, accents) {
  const palette = JX_STOCK_PALETTES[id];
  return jxStockTheme(palette.name, { ...palette, ...accents });
}
