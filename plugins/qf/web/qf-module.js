/* JX QF faceplate (placeholder until the full faceplate lands). */
class JxQfModule extends JxModuleBase {
  mount(bus) {
    this.bus = bus;
    this.buildShell("", `<div class="module">JX QF</div>`);
  }
  redraw() {}
}
customElements.define("jx-qf", JxQfModule);
