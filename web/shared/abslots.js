/* A/B/C comparison slots stored in the plug-in state as JSON text of three entries. */

const AB_SKIP = ["chassis", "cal", "power"];

/** Three slots from the editor's text; anything malformed leaves all three empty. */
function parseAbSlots(text) {
  const empty = [null, null, null];
  if (typeof text !== "string" || text.length <= 2) return empty;
  let data;
  try {
    data = JSON.parse(text);
  } catch (_) {
    return empty;
  }
  if (!Array.isArray(data) || data.length !== 3) return empty;
  return data.map((slot) => {
    if (!slot || typeof slot !== "object" || Array.isArray(slot)) return null;
    const clean = {};
    for (const [id, v] of Object.entries(slot)) if (typeof v === "number" && Number.isFinite(v)) clean[id] = v;
    return clean;
  });
}

/**
 * Relay form: `abParams` is a list of [parameter ID, "slider" | "combo" | "toggle"]. Capture
 * reads the relays, recall writes them (sliders as a whole gesture, so the host records it).
 */
class JxAbSlots {
  constructor(bus, abParams) {
    this.bus = bus;
    this.slots = [null, null, null];
    this.active = -1;
    this.armed = false;
    this.entries = abParams
      .filter(([id]) => !AB_SKIP.includes(id))
      .map(([id, kind]) => ({ id, kind, state: JxAbSlots.stateFor(bus, id, kind) }))
      .filter((e) => e.state);

    const el = document.createElement("div");
    el.className = "abc seg";
    this.buttons = ["A", "B", "C"].map((letter, i) => {
      const b = makeButton(letter, "ab-slot", `Slot ${letter}: press to recall, SET then press to store`);
      b.addEventListener("click", () => this.press(i));
      el.append(b);
      return b;
    });
    this.setButton = makeButton("SET", "ab-set", "Arm: the next slot letter stores the current settings");
    this.setButton.addEventListener("click", () => {
      this.armed = !this.armed;
      this.paint();
    });
    el.append(this.setButton);
    this.el = el;
    if (!bus) el.hidden = true;
    this.paint();
  }

  static stateFor(bus, id, kind) {
    if (!bus) return null;
    if (kind === "combo") return bus.getComboBoxState(id);
    if (kind === "toggle") return bus.getToggleState(id);
    return bus.getSliderState(id);
  }

  async load() {
    if (!this.bus) return;
    const text = await callNativeQuietly(this.bus, "getAbSlots");
    this.slots = this.constructor.parse(text);
    this.paint();
  }

  /** Three slots from the editor's text (see parseAbSlots). */
  static parse(text) {
    return parseAbSlots(text);
  }

  capture() {
    const slot = {};
    for (const { id, kind, state } of this.entries) {
      if (kind === "combo") {
        const i = state.getChoiceIndex();
        slot[id] = Number.isFinite(i) ? i : 0;
      } else if (kind === "toggle") slot[id] = state.getValue() ? 1 : 0;
      else slot[id] = Number(state.getScaledValue());
    }
    return slot;
  }

  recall(slot) {
    for (const { id, kind, state } of this.entries) {
      if (!(id in slot)) continue;
      const v = slot[id];
      if (kind === "combo") state.setChoiceIndex(v);
      else if (kind === "toggle") state.setValue(v >= 0.5);
      else {
        state.sliderDragStarted();
        state.setNormalisedValue(sliderNormalised(state.properties, v));
        state.sliderDragEnded();
      }
    }
  }

  /** What a press stores: the relays' values (a page may add what it reads from the editor). */
  async captureSlot() {
    return this.capture();
  }

  async press(i) {
    if (this.armed || !this.slots[i]) {
      this.slots[i] = await this.captureSlot();
      this.active = i;
      this.armed = false;
      callNativeQuietly(this.bus, "saveAbSlots", JSON.stringify(this.slots));
    } else {
      this.recall(this.slots[i]);
      this.active = i;
    }
    this.paint();
  }

  paint() {
    this.buttons.forEach((b, i) => {
      b.classList.toggle("filled", !!this.slots[i]);
      b.classList.toggle("on", i === this.active);
    });
    this.setButton.classList.toggle("on", this.armed);
  }
}
