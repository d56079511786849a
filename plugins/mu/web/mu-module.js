class JxMuModule extends JxModuleBase { mount(bus) { this.buildShell("", "<div class=\"module\"></div>"); } }
customElements.define("jx-mu", JxMuModule);
