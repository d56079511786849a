/* What the page saw from its editor; the browser test reads it back. */
window.jxSeen = { sample: "· Ω 🎛", ready: false, meters: 0, transfer: 0, lastMeters: null, lastTransfer: null, uiState: null, abSlots: null };

function renderStatus() {
  const s = window.jxSeen;
  document.getElementById("status").textContent =
    `ready ${s.ready}\nmeters ${s.meters} ${JSON.stringify(s.lastMeters)}\n` +
    `transfer ${s.transfer} ${JSON.stringify(s.lastTransfer)}\nbuild ${s.uiState && s.uiState.build}\n` +
    `abSlots ${JSON.stringify(s.abSlots)} error ${s.error}`;
}

async function startTestPage() {
  const bus = await makeJuceBus();
  if (!bus) {
    document.getElementById("status").textContent = "browser mode";
    return;
  }
  window.jxBus = bus;
  bus.on("meters", (m) => { jxSeen.meters++; jxSeen.lastMeters = m; renderStatus(); });
  bus.on("transfer", (t) => { jxSeen.transfer++; jxSeen.lastTransfer = t; renderStatus(); });
  try {
    jxSeen.abSlots = await bus.callNative("getAbSlots");
    jxSeen.uiState = await bus.callNative("getUiState");
    jxSeen.ready = true;
  } catch (err) {
    jxSeen.error = String(err);
  }
  renderStatus();
}
