/* Pages of the two-bank EQs: the channel-mode and bank segments, and compare slots that keep
   both banks by value. The editor re-points the banked relays itself; the page never re-binds. */

/** The bank buttons' names in each channel mode: Linked, Dual Mono, Mid-Side. */
const JX_BANK_LABELS = [["A", "B"], ["L", "R"], ["MID", "SIDE"]];

/**
 * The `channelmode` segment and the `bank` segment beside it. The bank buttons name the mode's
 * channels and choose a bank only outside Linked; `dimLinked` also dims them in Linked.
 * `onChange(mode, bank)` runs on every change of either.
 */
class JxBankSwitch {
  constructor(host, { modeLabels = ["LINK", "DUAL", "M-S"], help = {}, dimLinked = false, onChange = null } = {}) {
    this.mode = 0;
    this.bankIndex = 0;
    this.dimLinked = dimLinked;
    this.onChange = onChange;

    this.modeChoice = new JxChoice("channelmode", modeLabels, 0, host);
    this.modeChoice.el.title = help.channelmode || "";
    this.modeChoice.el.dataset.param = "channelmode";
    this.modeChoice.onChange((i) => {
      this.mode = i;
      this.paint();
    });

    const bank = new JxChoice("bank", ["A", "B"], 0, host);
    bank.choose = (i) => {
      if (this.mode === 0) return;
      JxChoice.prototype.choose.call(bank, i);
    };
    bank.el.title = help.bank || "";
    bank.el.dataset.param = "bank";
    bank.onChange((i) => {
      this.bankIndex = i;
      this.paint();
    });
    this.bankChoice = bank;
    this.paint();
  }

  bind(bus) {
    this.modeChoice.bind(bus);
    this.bankChoice.bind(bus);
  }

  paint() {
    const labels = JX_BANK_LABELS[this.mode] || JX_BANK_LABELS[0];
    this.bankChoice.segment.buttons.forEach((b, i) => (b.textContent = labels[i]));
    const dimmed = this.dimLinked && this.mode === 0;
    this.bankChoice.el.classList.toggle("linked", dimmed);
    // Dimmed bank buttons do nothing: they are disabled, not only faded.
    for (const b of this.bankChoice.segment.buttons) b.disabled = dimmed;
    if (this.onChange) this.onChange(this.mode, this.bankIndex);
  }
}

/** A bank as the bank natives give it: an object of finite numbers; anything else is null. */
function jxCleanBank(bank) {
  if (!bank || typeof bank !== "object" || Array.isArray(bank)) return null;
  const clean = {};
  for (const [id, v] of Object.entries(bank)) if (typeof v === "number" && Number.isFinite(v)) clean[id] = v;
  return clean;
}

/**
 * Compare slots that hold the relay-level controls and both EQ banks by value ("__fa", "__fb",
 * under bank A's keys, from `getFilterBank`). A page whose older slots kept bank A's controls
 * flat beside the others converts them in `legacyBankA(slot)`.
 */
class JxBankAbSlots extends JxAbSlots {
  /** Three slots (numbers, and the banks as objects of numbers); malformed text: all empty. */
  static parse(text) {
    const slots = parseAbSlots(text);
    let raw;
    try {
      raw = JSON.parse(text);
    } catch (_) {
      return slots;
    }
    if (!Array.isArray(raw) || raw.length !== 3) return slots;
    return slots.map((slot, i) => {
      if (!slot) return null;
      for (const key of ["__fa", "__fb"]) {
        const bank = jxCleanBank(raw[i] && raw[i][key]);
        if (bank) slot[key] = bank;
      }
      return slot;
    });
  }

  async readBank(isB) {
    const text = await callNativeQuietly(this.bus, "getFilterBank", isB);
    try {
      return jxCleanBank(JSON.parse(text));
    } catch (_) {
      return null;
    }
  }

  async captureSlot() {
    const slot = this.capture();
    const [fa, fb] = await Promise.all([this.readBank(false), this.readBank(true)]);
    if (fa) slot.__fa = fa;
    if (fb) slot.__fb = fb;
    return slot;
  }

  /** Bank A from a slot stored before the banks were kept by value; null when it holds none. */
  legacyBankA() {
    return null;
  }

  recall(slot) {
    super.recall(slot);
    const bankA = slot.__fa || this.legacyBankA(slot);
    if (bankA) callNativeQuietly(this.bus, "setFilterBank", false, JSON.stringify(bankA));
    if (slot.__fb) callNativeQuietly(this.bus, "setFilterBank", true, JSON.stringify(slot.__fb));
  }
}
